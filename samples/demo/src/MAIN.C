/*
 * MAIN.C - count lines, words and bytes of the files named on the
 * command line, or of standard input when none are named.
 *
 * Shift-JIS text is counted correctly: a double-byte character is one
 * character, and an ideographic space (8140h) separates words the same
 * way an ASCII blank does.
 */
#include <stdio.h>
#include <string.h>
#include "words.h"

static void print_counts(const struct counts *c, const char *name)
{
    printf("%8lu %8lu %8lu %8lu", c->lines, c->words, c->chars, c->bytes);
    if (name != NULL)
        printf(" %s", name);
    printf("\n");
}

int main(int argc, char *argv[])
{
    struct counts total;
    int i;
    int failed = 0;

    if (argc > 1 &&
        (strcmp(argv[1], "/?") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf("usage: words [file ...]\n");
        printf("prints lines, words, characters and bytes of each file\n");
        return 0;
    }

    if (argc < 2) {
        struct counts c;
        count_stream(stdin, &c);
        print_counts(&c, NULL);
        return 0;
    }

    clear_counts(&total);
    for (i = 1; i < argc; ++i) {
        struct counts c;
        FILE *fp = fopen(argv[i], "rb");
        if (fp == NULL) {
            fprintf(stderr, "words: cannot open %s\n", argv[i]);
            failed = 1;
            continue;
        }
        count_stream(fp, &c);
        fclose(fp);
        print_counts(&c, argv[i]);
        add_counts(&total, &c);
    }
    if (argc > 2)
        print_counts(&total, "total");
    return failed;
}
