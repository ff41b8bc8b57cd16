// PLACEHOLDER: to be replaced by the real implementation.
#include "book/book.h"
int learn_file_read(const char *) { return 0; }
int learn_file_write(const char *) { return 0; }
