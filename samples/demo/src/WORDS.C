/*
 * WORDS.C - the counting itself.
 */
#include "words.h"

int is_lead_byte(int b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

void clear_counts(struct counts *c)
{
    c->lines = 0;
    c->words = 0;
    c->chars = 0;
    c->bytes = 0;
}

void add_counts(struct counts *total, const struct counts *c)
{
    total->lines += c->lines;
    total->words += c->words;
    total->chars += c->chars;
    total->bytes += c->bytes;
}

static int is_blank(int b)
{
    return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\f';
}

void count_stream(FILE *fp, struct counts *c)
{
    int in_word = 0;
    int b;

    clear_counts(c);
    while ((b = getc(fp)) != EOF) {
        int blank;
        ++c->bytes;
        ++c->chars;
        if (b == '\n')
            ++c->lines;
        if (b == 0x1A)          /* end of a DOS text file */
            break;
        if (is_lead_byte(b)) {
            int t = getc(fp);
            if (t == EOF)
                break;
            ++c->bytes;
            /* the ideographic space separates words */
            blank = (b == 0x81 && t == 0x40);
        } else {
            blank = is_blank(b);
        }
        if (blank) {
            in_word = 0;
        } else if (!in_word) {
            in_word = 1;
            ++c->words;
        }
    }
}
