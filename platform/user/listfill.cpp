// A list box filled with many lines at once (LB_ADDLINES): the selection lists of a large study,
// whose lines the program keeps in the list's order, go in without a search or a comparison more
// than the check of that order.
#include <string>
#include <vector>

#include "backend.h"
#include "user/user.h"

namespace plat::user {

// The lines [from, to) as a balanced tree; returns its root. A node's priority falls with its
// depth, so the tree is a treap that later additions (random priorities) keep balanced.
int ListLines::build_balanced(int from, int to, int depth) {
    if (from >= to) return -1;
    const int mid = from + (to - from) / 2;
    Node& d = nodes_[static_cast<size_t>(mid)];
    seed_ ^= seed_ << 13;  // xorshift32, as add() draws its priorities
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    d.priority = static_cast<uint32_t>(63 - (depth < 63 ? depth : 63)) << 26 | (seed_ & 0x3FFFFFFu);
    d.left = build_balanced(from, mid, depth + 1);
    d.right = build_balanced(mid + 1, to, depth + 1);
    recount(mid);
    return mid;
}

bool ListLines::fill_in_order(std::vector<ListItem>& items) {
    if (!items_.empty()) return false;
    fold_table();
    size_t bytes = 0;
    for (const ListItem& item : items) bytes += item.text.size();
    keyBytes_.reserve(bytes);
    nodes_.reserve(items.size());
    for (const ListItem& item : items) {
        Node node;
        add_key(item.text, &node);
        const int n = static_cast<int>(nodes_.size());
        // Each line after every line that sorts before or with it: in order, each goes last.
        if (n > 0 && compare(n - 1, node.prefix, std::string_view(keyBytes_.data() + node.keyAt, node.keyLength)) > 0) {
            clear();
            return false;
        }
        nodes_.push_back(node);
    }
    items_ = std::move(items);
    root_ = build_balanced(0, static_cast<int>(nodes_.size()), 0);
    return true;
}

LRESULT add_lines(Window* c, WPARAM count, LPARAM lines) {
    const LBLINE* in = reinterpret_cast<const LBLINE*>(lines);
    if (count > 0 && !in) return LB_ERR;
    const bool sorted = (c->style & LBS_SORT) != 0;
    if (sorted && c->items.empty() && count > 1) {
        std::vector<ListItem> items(count);
        for (size_t i = 0; i < count; ++i) {
            items[i].text = in[i].text ? in[i].text : "";
            items[i].data = in[i].data;
        }
        if (c->items.fill_in_order(items)) {
            changed(c);
            return static_cast<LRESULT>(count);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        ListItem item;
        item.text = in[i].text ? in[i].text : "";
        item.data = in[i].data;
        size_t pos = c->items.add(std::move(item), sorted);
        if (c->cursel >= static_cast<int>(pos)) ++c->cursel;  // the selection stays on its line
    }
    if (count > 0) changed(c);
    return static_cast<LRESULT>(count);
}

}  // namespace plat::user
