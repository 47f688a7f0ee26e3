/*
 * WORDS.H - counting lines, words, characters and bytes.
 */
#ifndef WORDS_H
#define WORDS_H

#include <stdio.h>

struct counts {
    unsigned long lines;
    unsigned long words;
    unsigned long chars;    /* a double-byte character counts once */
    unsigned long bytes;
};

void clear_counts(struct counts *c);
void add_counts(struct counts *total, const struct counts *c);
void count_stream(FILE *fp, struct counts *c);

/* Non-zero for the first byte of a Shift-JIS double-byte character. */
int is_lead_byte(int b);

#endif
