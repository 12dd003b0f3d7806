// USER's list boxes: their lines, their messages, and which line a key selects (type-ahead).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "backend.h"
#include "user/user.h"

using plat::user::ListItem;
using plat::user::Window;

namespace {

bool valid_index(const Window* c, WPARAM wParam) {
    intptr_t i = static_cast<intptr_t>(wParam);
    return i >= 0 && i < static_cast<intptr_t>(c->items.size());
}

// The first line whose text, leading blanks skipped, begins with `prefix` (lower case), or -1.
int find_prefix(const plat::user::ListLines& lines, const std::string& prefix) {
    return lines.find_first([&prefix](const ListItem& line) {
        const std::string& t = line.text;
        size_t at = t.find_first_not_of(" \t");
        if (at == std::string::npos || t.size() - at < prefix.size()) return false;
        for (size_t j = 0; j < prefix.size(); ++j)
            if (std::tolower(static_cast<unsigned char>(t[at + j])) !=
                static_cast<unsigned char>(prefix[j]))
                return false;
        return true;
    });
}

}  // namespace

namespace plat::user {

LRESULT list_message(Window* c, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case LB_ADDLINES:
            return add_lines(c, wParam, lParam);
        case LB_ADDSTRING: {
            ListItem item;
            item.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            size_t pos = c->items.add(std::move(item), (c->style & LBS_SORT) != 0);
            if (c->cursel >= static_cast<int>(pos)) ++c->cursel;  // the selection stays on its line
            changed(c);
            return static_cast<LRESULT>(pos);
        }
        case LB_GETCURSEL:
            return c->cursel >= 0 ? c->cursel : LB_ERR;
        case LB_SETCURSEL:
            if (!valid_index(c, wParam)) {
                if (static_cast<intptr_t>(wParam) == -1 && c->cursel != -1) {
                    c->cursel = -1;
                    changed(c);
                }
                return LB_ERR;
            }
            c->cursel = static_cast<int>(wParam);
            changed(c);
            return c->cursel;
        case LB_GETTEXT:
            if (!valid_index(c, wParam) || !lParam) return LB_ERR;
            {
                const std::string& t = c->items[wParam].text;
                std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
                return static_cast<LRESULT>(t.size());
            }
        case LB_GETTEXTLEN:
            if (!valid_index(c, wParam)) return LB_ERR;
            return static_cast<LRESULT>(c->items[wParam].text.size());
        case LB_GETCOUNT:
            return static_cast<LRESULT>(c->items.size());
        case LB_SETITEMDATA:
            if (!valid_index(c, wParam)) return LB_ERR;
            c->items[wParam].data = lParam;
            return 0;
        case LB_GETITEMDATA:
            if (!valid_index(c, wParam)) return LB_ERR;
            return c->items[wParam].data;
        default:
            return 0;
    }
}

void select_line(Window* list, int index, WORD code) {
    int to = (index >= 0 && index < static_cast<int>(list->items.size())) ? index : -1;
    if (to != list->cursel) {
        list->cursel = to;
        changed(list);
    }
    // A double-click is always told, so that it can choose the line as OK would; LBS_NOTIFY adds
    // the selection changes.
    if ((list->style & LBS_NOTIFY) || code == LBN_DBLCLK)
        send(list->parent, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(list->ctlId)),
             MAKELPARAM(list->hid, code));
}

int list_key_target(const ListLines& lines, int current, const plat::ListKeyPress& press,
                    TypeAhead* typeAhead) {
    const int n = static_cast<int>(lines.size());
    if (n == 0) return -1;
    const int page = std::max(1, press.linesInView - 1);
    int to = -1;
    switch (press.key) {
        case plat::ListKey::Up: to = current < 0 ? 0 : std::max(0, current - 1); break;
        case plat::ListKey::Down: to = current < 0 ? 0 : std::min(n - 1, current + 1); break;
        case plat::ListKey::PageUp: to = current < 0 ? 0 : std::max(0, current - page); break;
        case plat::ListKey::PageDown: to = current < 0 ? 0 : std::min(n - 1, current + page); break;
        case plat::ListKey::Home: to = 0; break;
        case plat::ListKey::End: to = n - 1; break;
        case plat::ListKey::Char: {
            unsigned char c = static_cast<unsigned char>(press.ch);
            if (press.timeMs - typeAhead->lastMs > kTypeAheadMs) typeAhead->typed.clear();
            if (c < 0x20 || c == 0x7F || (c == ' ' && typeAhead->typed.empty())) return -1;
            typeAhead->lastMs = press.timeMs;
            typeAhead->typed += static_cast<char>(std::tolower(c));
            return find_prefix(lines, typeAhead->typed);
        }
    }
    typeAhead->typed.clear();
    return std::min(to, n - 1);
}

void list_key(Window* list, const plat::ListKeyPress& press) {
    int to = list_key_target(list->items, list->cursel, press, &list->typeAhead);
    if (to >= 0 && to != list->cursel) select_line(list, to, LBN_SELCHANGE);
}

// ---- A list box's lines: a treap (a binary search tree by key, a heap by random priority, so
// balanced in expectation) over the lines in the order they came, each node counting its subtree.

size_t ListLines::at(size_t index) const {
    int n = root_;
    for (;;) {
        const Node& d = nodes_[static_cast<size_t>(n)];
        size_t before = static_cast<size_t>(countOf(d.left));
        if (index < before) {
            n = d.left;
        } else if (index == before) {
            return static_cast<size_t>(n);
        } else {
            index -= before + 1;
            n = d.right;
        }
    }
}

// Line n's key against another: below, at or above 0 as it sorts before, with or after it.
int ListLines::compare(int n, uint64_t prefix, std::string_view key) const {
    const Node& d = nodes_[static_cast<size_t>(n)];
    if (d.prefix != prefix) return d.prefix < prefix ? -1 : 1;
    return std::string_view(keyBytes_.data() + d.keyAt, d.keyLength).compare(key);
}

// Parts tree t into the lines whose key sorts before or with `key` and those after it.
void ListLines::split(int t, uint64_t prefix, std::string_view key, int* atOrBefore, int* after) {
    if (t < 0) {
        *atOrBefore = *after = -1;
        return;
    }
    if (compare(t, prefix, key) <= 0) {
        split(nodes_[static_cast<size_t>(t)].right, prefix, key, &nodes_[static_cast<size_t>(t)].right, after);
        *atOrBefore = t;
    } else {
        split(nodes_[static_cast<size_t>(t)].left, prefix, key, atOrBefore, &nodes_[static_cast<size_t>(t)].left);
        *after = t;
    }
    recount(t);
}

// Joins two trees, every line of a before every line of b.
int ListLines::merge(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (nodes_[static_cast<size_t>(a)].priority > nodes_[static_cast<size_t>(b)].priority) {
        int r = merge(nodes_[static_cast<size_t>(a)].right, b);
        nodes_[static_cast<size_t>(a)].right = r;
        recount(a);
        return a;
    }
    int l = merge(a, nodes_[static_cast<size_t>(b)].left);
    nodes_[static_cast<size_t>(b)].left = l;
    recount(b);
    return b;
}

size_t ListLines::add(ListItem item, bool sorted) {
    Node node;
    seed_ ^= seed_ << 13;  // xorshift32: the priorities need only look random
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    node.priority = seed_;
    const int n = static_cast<int>(items_.size());
    if (!sorted) {
        items_.push_back(std::move(item));
        nodes_.push_back(node);
        root_ = merge(root_, n);
        return items_.size() - 1;
    }
    if (items_.empty() || !fold_) fold_table();
    add_key(item.text, &node);
    items_.push_back(std::move(item));
    nodes_.push_back(node);
    // After every line that sorts before or with it: equal lines keep the order they came in.
    // Down the tree by key to where the new line's priority puts it, counting the lines passed
    // on the left, then the subtree found there split around it.
    const std::string_view keyView(keyBytes_.data() + node.keyAt, node.keyLength);
    size_t index = 0;
    int* link = &root_;
    while (*link >= 0 && nodes_[static_cast<size_t>(*link)].priority > node.priority) {
        Node& d = nodes_[static_cast<size_t>(*link)];
        ++d.count;
        if (compare(*link, node.prefix, keyView) <= 0) {
            index += static_cast<size_t>(countOf(d.left)) + 1;
            link = &d.right;
        } else {
            link = &d.left;
        }
    }
    int before = -1, after = -1;
    split(*link, node.prefix, keyView, &before, &after);
    index += static_cast<size_t>(countOf(before));
    Node& mine = nodes_[static_cast<size_t>(n)];
    mine.left = before;
    mine.right = after;
    recount(n);
    *link = n;
    return index;
}

// Folded as plat::compare_nocase folds, byte by byte (std::tolower, taken once per fill of a list),
// so the order is that comparison's.
void ListLines::fold_table() {
    if (!fold_) fold_.reset(new unsigned char[256]);
    for (int c = 0; c < 256; ++c) fold_[c] = static_cast<unsigned char>(std::tolower(c));
}

// A line's key, folded, at the end of keyBytes_. The prefix orders as the key's first 8 bytes do, a
// shorter key's missing bytes as zeros; a key with a zero byte of its own would tie with a shorter
// one there, which the full comparison settles.
void ListLines::add_key(const std::string& text, Node* node) {
    const size_t at = keyBytes_.size();
    node->keyAt = static_cast<uint32_t>(at);
    node->keyLength = static_cast<uint32_t>(text.size());
    keyBytes_.resize(at + text.size());
    for (size_t i = 0; i < text.size(); ++i)
        keyBytes_[at + i] = static_cast<char>(fold_[static_cast<unsigned char>(text[i])]);
    for (size_t i = 0; i < 8; ++i)
        node->prefix = node->prefix << 8 | (i < text.size() ? static_cast<unsigned char>(keyBytes_[node->keyAt + i]) : 0u);
}

void ListLines::clear() {
    std::vector<ListItem>().swap(items_);
    std::vector<char>().swap(keyBytes_);
    std::vector<Node>().swap(nodes_);
    root_ = -1;
}


}  // namespace plat::user
