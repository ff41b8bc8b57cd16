// PLACEHOLDER: to be replaced by the real implementation.
#include "book/book.h"
PositionRecord *position_table[POSITION_TABLE_BUCKETS];
int position_table_dirty;
void position_table_clear() {}
PositionRecord *position_table_find(uint64_t, int, const char *) { return nullptr; }
PositionRecord *position_table_find_key(uint64_t, int) { return nullptr; }
PositionRecord *position_record_create(const char *) { return nullptr; }
void position_table_link(PositionRecord *) {}
int learning_probe(int, int, int, int *) { return 0; }
void learning_store(int, int) {}
