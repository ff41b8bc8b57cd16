// PLACEHOLDER: to be replaced by the real implementation.
#include "book/book.h"
void book_lexer_init(BookLexer *, char *, const char *) {}
char *book_lexer_next(BookLexer *) { return nullptr; }
int book_read_content_line(char *, int, FILE *) { return 0; }
void book_read(const char *) {}
