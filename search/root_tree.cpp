// PLACEHOLDER: to be replaced by the real implementation.
#include "search/search.h"
RootTree *root_tree;
void root_tree_allocate() {}
void root_tree_clear() {}
RootTreeNode *root_tree_new_node(Move) { return nullptr; }
RootTreeLink root_tree_find_list(const Move *, int) { return nullptr; }
RootTreeLink root_tree_find_in_list(RootTreeLink, Move) { return nullptr; }
void root_tree_insert_front(RootTreeLink, RootTreeNode *) {}
void root_tree_move_to_front(RootTreeLink, RootTreeLink) {}
