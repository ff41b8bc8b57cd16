// PLACEHOLDER: to be replaced by the real implementation.
#include "book/book.h"
void learn_from_game() {}
