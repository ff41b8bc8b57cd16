// The RootTree: the good lines of the current search as move-to-front lists,
// the root list on top and below each node the replies that raised alpha there.
#include "search/search_internal.h"

#include <cstdlib>
#include <cstring>

void root_tree_clear(RootTree &tree) { memset(&tree, 0, sizeof tree); }

RootTreeNode *root_tree_new_node(RootTree &tree, Move m) {
    if (tree.node_count >= ROOT_TREE_NODES) return nullptr;
    RootTreeNode *node = &tree.nodes[tree.node_count++];
    node->move = m;
    return node;
}

RootTreeLink root_tree_find_list(RootTree &tree, const Move *path, int count) {
    RootTreeLink list = &tree.root_list;
    if (*list == nullptr || count == 0) return list;
    for (int i = 0; i < count; i++) {
        RootTreeLink link = root_tree_find_in_list(list, path[i]);
        if (!link) return nullptr;
        list = &(*link)->children;
    }
    return list;
}

RootTreeLink root_tree_find_in_list(RootTreeLink list, Move m) {
    for (RootTreeLink link = list; *link; link = &(*link)->sibling)
        if ((*link)->move == m) return link;
    return nullptr;
}

void root_tree_insert_front(RootTreeLink list, RootTreeNode *node) {
    if (!node || *list == node) return;
    node->sibling = *list;
    *list = node;
}

void root_tree_move_to_front(RootTreeLink link, RootTreeLink list) {
    RootTreeNode *node = *link;
    if (node == *list) return;
    *link = node->sibling;
    node->sibling = *list;
    *list = node;
}

void root_tree_follow_line(RootTree &tree, const Move *line, int max_moves) {
    RootTreeLink list = &tree.root_list;
    for (int j = 0; j < max_moves && line[j] != 0; j++) {
        RootTreeLink link = root_tree_find_in_list(list, line[j]);
        if (link) {
            root_tree_move_to_front(link, list);
        } else {
            RootTreeNode *node = root_tree_new_node(tree, line[j]);
            if (!node) return;   // the pool is full: the rest of the line gets no nodes
            root_tree_insert_front(list, node);
        }
        list = &(*list)->children;
    }
}
