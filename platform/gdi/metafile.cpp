// Metafiles: recording GDI calls as WMF records, writing, loading, copying and replaying them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>

#include "backend.h"
#include "gdi/gdi.h"
#include "io/io.h"
#include "outfile.h"

using namespace plat::wmf_format;

namespace plat {
// Records drawing calls as 16-bit words, and keeps finished metafiles as byte strings in a table
// keyed by handle. CreateMetaFile gives a Dc a Recorder, the rec_ hooks append to it, and
// CloseMetaFile adds header and end record, commits the file if there is one and gives up the DC.
// Bytes read from a file are parsed before they enter the table. PlayMetaFile goes the other way,
// parsing the bytes and issuing public GDI calls, and both play_chart and _playmetafilefit draw
// through it at a chosen scale.
struct MetaFileData {
    std::vector<uint8_t> bytes;  // a whole, checked metafile, header first
};
}  // namespace plat

namespace plat::gdi {

// State of one recording, owned by its Dc. A position in slots is the object number written into
// the records, so entries are emptied but never moved. toFile is true just while out is open and
// still to be ended, which is what the Dc destructor relies on.
struct Recorder {
    std::vector<uint16_t> words;      // the records so far, without header and final META_EOF
    uint32_t maxRecord = 3;           // META_EOF is 3 words
    std::vector<HGDIOBJ> slots;       // the object table as a player will build it; null = free
    bool toFile = false;              // recorded for a file (else in memory)
    OutFile out;                      // that file, through the output door: whole at the close
    bool overflow = false;            // grew past what we write; CloseMetaFile then fails
};

// Constructor and destructor are defined here, after Recorder, because destroying a unique_ptr
// needs the complete type and the header only declares it.
Dc::Dc() = default;

Dc::~Dc() {
    if (rec && rec->toFile) out_discard(&rec->out);  // abandoned: the old file stays whole
}

namespace {

std::unordered_map<uintptr_t, std::unique_ptr<MetaFileData>>& metafiles() {
    static std::unordered_map<uintptr_t, std::unique_ptr<MetaFileData>> table;
    return table;
}

MetaFileData* metafile(HMETAFILE h) {
    auto it = metafiles().find(reinterpret_cast<uintptr_t>(h));
    return it == metafiles().end() ? nullptr : it->second.get();
}

HMETAFILE add_metafile(std::vector<uint8_t> bytes) {
    auto m = std::make_unique<MetaFileData>();
    m->bytes = std::move(bytes);
    uintptr_t id = new_handle_id();
    metafiles().emplace(id, std::move(m));
    return reinterpret_cast<HMETAFILE>(id);
}

// Limit for all records together, in words, with room left for the header and the 3-word end
// record: 8388596 + 9 + 3 words are exactly the 16 MiB of kMaxBytes.
constexpr size_t kMaxRecordWords = (kMaxBytes - kHeaderBytes) / 2 - 3;

// Appends one record: its size in words, low half first, then the function and the parameters. The
// size counts its own two words and the function, so a META_LINETO with y and x is 5 long. Once a
// record does not fit, later ones are dropped as well, even small ones, and the close fails
// instead of writing a drawing with gaps.
void put_record(Recorder& r, uint16_t function, const uint16_t* params, size_t n) {
    if (r.overflow) return;
    size_t size = 3 + n;
    if (r.words.size() + size > kMaxRecordWords) {
        r.overflow = true;
        return;
    }
    r.words.push_back(static_cast<uint16_t>(size & 0xFFFF));
    r.words.push_back(static_cast<uint16_t>(size >> 16));
    r.words.push_back(function);
    r.words.insert(r.words.end(), params, params + n);
    r.maxRecord = std::max<uint32_t>(r.maxRecord, static_cast<uint32_t>(size));
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Builds the whole file in one buffer, low byte first. The sizes in the header are in words and
// include header and end record, so an empty recording gives 9 + 0 + 3 = 12 words, or 24 bytes.
std::vector<uint8_t> serialize(const Recorder& r, uint16_t type) {
    size_t words = kHeaderBytes / 2 + r.words.size() + 3;
    std::vector<uint8_t> b(words * 2, 0);
    put16(b, 0, type);
    put16(b, 2, kHeaderWords);
    put16(b, 4, kVersion);
    put16(b, 6, static_cast<uint16_t>(words & 0xFFFF));
    put16(b, 8, static_cast<uint16_t>(words >> 16));
    // slots never shrinks, so its length is the largest number of objects held at one time, which
    // is the table size a player needs.
    put16(b, 10, static_cast<uint16_t>(r.slots.size()));
    put16(b, 12, static_cast<uint16_t>(r.maxRecord & 0xFFFF));
    put16(b, 14, static_cast<uint16_t>(r.maxRecord >> 16));
    put16(b, 16, 0);
    size_t at = kHeaderBytes;
    for (uint16_t w : r.words) {
        put16(b, at, w);
        at += 2;
    }
    // The high half of this size, at + 2, is already zero from the buffer's initial fill.
    put16(b, at, 3);  // the final record: 3 words, its function META_EOF, no parameters
    put16(b, at + 4, META_EOF);
    return b;
}

// The chart files are the program's own: a symbolic link in their place is refused, never
// followed.
constexpr unsigned kMetafileOutput = kOutNoFollow;

bool write_metafile(const char* path, const std::vector<uint8_t>& bytes) {
    return write_whole(path, bytes.data(), bytes.size(), kMetafileOutput);
}

}  // namespace

size_t live_metafiles() { return metafiles().size(); }

void rec_words(Dc* d, uint16_t function, const std::vector<uint16_t>& params) {
    if (d && d->rec) put_record(*d->rec, function, params.data(), params.size());
}

// Records a selection, with a create record before it if the object has no slot yet. Selecting pen
// A, brush B and A again gives create, select 0, create, select 1, select 0. Bitmaps are left out.
void rec_select(Dc* d, HGDIOBJ h, const Object& o) {
    if (!d || !d->rec || o.kind == ObjKind::Bitmap) return;
    Recorder& r = *d->rec;
    // Searching by handle value is sound because handle values are not handed out twice, so a new
    // object cannot match an old slot.
    auto found = std::find(r.slots.begin(), r.slots.end(), h);
    size_t slot = static_cast<size_t>(found - r.slots.begin());
    if (found == r.slots.end()) {
        // A new object takes the lowest free slot, as a player's table fills them.
        auto hole = std::find(r.slots.begin(), r.slots.end(), nullptr);
        slot = static_cast<size_t>(hole - r.slots.begin());
        if (hole == r.slots.end()) {
            // Both the slot index and the header's object count are 16-bit words, so the table
            // stops at 0xFFFF entries, the last index being 0xFFFE.
            if (r.slots.size() >= 0xFFFF) {
                r.overflow = true;
                return;
            }
            r.slots.push_back(h);
        } else {
            *hole = h;
        }
        if (o.kind == ObjKind::Pen) {
            // The zero is the unused y part of the pen's width. The colour takes two words, red
            // and green in the first and blue in the second.
            uint16_t p[5] = {static_cast<uint16_t>(o.pen.style), static_cast<uint16_t>(o.pen.width), 0,
                             static_cast<uint16_t>(o.pen.color & 0xFFFF),
                             static_cast<uint16_t>((o.pen.color >> 16) & 0xFF)};
            put_record(r, META_CREATEPENINDIRECT, p, 5);
        } else {
            uint16_t p[4] = {static_cast<uint16_t>(o.brush.style),
                             static_cast<uint16_t>(o.brush.color & 0xFFFF),
                             static_cast<uint16_t>((o.brush.color >> 16) & 0xFF),
                             static_cast<uint16_t>(o.brush.hatch)};
            put_record(r, META_CREATEBRUSHINDIRECT, p, 4);
        }
    }
    uint16_t p[1] = {static_cast<uint16_t>(slot)};
    put_record(r, META_SELECTOBJECT, p, 1);
}

// Records a deletion if this metafile has given the object a slot; an object never selected here
// has no number to delete. The emptied slot stays in place, so the other indexes hold and the next
// new object can take it.
void rec_delete(Dc* d, HGDIOBJ h) {
    if (!d || !d->rec) return;
    Recorder& r = *d->rec;
    auto found = std::find(r.slots.begin(), r.slots.end(), h);
    if (found == r.slots.end()) return;
    uint16_t p[1] = {static_cast<uint16_t>(found - r.slots.begin())};
    put_record(r, META_DELETEOBJECT, p, 1);
    *found = nullptr;
}

void rec_text(Dc* d, int x, int y, const char* s, int n) {
    if (!d || !d->rec) return;
    // The count is read back as a signed word, so a longer text is cut at 32767 bytes to keep it
    // from turning negative.
    n = std::min(n, 0x7FFF);
    std::vector<uint16_t> p;
    p.reserve(3 + (n + 1) / 2);
    p.push_back(static_cast<uint16_t>(n));
    // The first byte of a pair goes into the low half, and an odd end is padded with zero: "abc"
    // becomes 0x6261, 0x0063, and the whole parameter list is 3, 0x6261, 0x0063, y, x.
    for (int i = 0; i < n; i += 2) {
        uint16_t lo = static_cast<unsigned char>(s[i]);
        uint16_t hi = i + 1 < n ? static_cast<unsigned char>(s[i + 1]) : 0;
        p.push_back(static_cast<uint16_t>(lo | (hi << 8)));
    }
    p.push_back(static_cast<uint16_t>(static_cast<int16_t>(y)));
    p.push_back(static_cast<uint16_t>(static_cast<int16_t>(x)));
    put_record(*d->rec, META_TEXTOUT, p.data(), p.size());
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

// A null path records in memory. Otherwise the output is opened now, so a path that cannot be
// opened fails before anything is drawn.
HDC CreateMetaFile(LPCSTR path) {
    auto d = std::make_unique<Dc>();
    d->kind = DcKind::Metafile;
    d->rec = std::make_unique<Recorder>();
    if (path) {
        if (!out_open(&d->rec->out, path, kMetafileOutput)) return nullptr;
        // Set only after the open has succeeded, so a Dc dropped on failure does not discard an
        // output it never had.
        d->rec->toFile = true;
    }
    return add_dc(std::move(d));
}

// Ends the recording and uses up the DC on success and failure alike; just a non-metafile handle
// is turned away with its DC untouched. The result is a new metafile handle, or null if the
// recording overflowed or the file could not be written or committed.
HMETAFILE CloseMetaFile(HDC hdc) {
    Dc* d = dc(hdc);
    if (!d || d->kind != DcKind::Metafile) return nullptr;
    Recorder& r = *d->rec;
    bool ok = !r.overflow;
    std::vector<uint8_t> bytes;
    if (ok) bytes = serialize(r, r.toFile ? kTypeDisk : kTypeMemory);
    if (r.toFile) {
        r.toFile = false;  // from here on this function ends the output, whatever happens
        // After an overflow the write is skipped and the output is discarded below.
        ok = ok && out_write(&r.out, bytes.data(), bytes.size());
        if (ok)
            ok = out_commit(&r.out);
        else
            out_discard(&r.out);
    }
    // r refers into the DC, so it must not be used after this line; bytes is a separate local and
    // lives on.
    remove_dc(hdc);
    return ok ? add_metafile(std::move(bytes)) : nullptr;
}

HMETAFILE GetMetaFile(LPCSTR path) {
    int fd = io_open(path, O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    std::vector<uint8_t> bytes;
    bool ok = io_read_file(fd, kMaxBytes, &bytes);
    io_close(fd);
    // The check happens before a handle exists, so a damaged file gives null here rather than a
    // failure at replay.
    if (!ok || !parse(bytes.data(), bytes.size(), nullptr, nullptr, nullptr)) return nullptr;
    return add_metafile(std::move(bytes));
}

HMETAFILE CopyMetaFile(HMETAFILE hmf, LPCSTR path) {
    MetaFileData* m = metafile(hmf);
    if (!m) return nullptr;
    std::vector<uint8_t> bytes = m->bytes;
    // A copy differs from its source only in the type word at the start, which says disk or
    // memory. Table entries are whole metafiles with a header, so these two bytes exist.
    bytes[0] = static_cast<uint8_t>(path ? kTypeDisk : kTypeMemory);
    bytes[1] = 0;
    // The file is written before the handle is made, so a failed write leaves no entry behind in
    // the table.
    if (path && !write_metafile(path, bytes)) return nullptr;
    return add_metafile(std::move(bytes));
}

BOOL DeleteMetaFile(HMETAFILE hmf) {
    return metafiles().erase(reinterpret_cast<uintptr_t>(hmf)) ? TRUE : FALSE;
}

namespace {

// Makes a live object from a create record. A pen's parameters are style, width x, width y and two
// colour words, hence color(3); a brush has its colour right after the style, hence color(1).
HGDIOBJ create_from(const RecordView& r) {
    if (r.function == META_CREATEPENINDIRECT) {
        LOGPEN lp;
        lp.lopnStyle = r.word(0);
        lp.lopnWidth.x = r.sword(1);
        lp.lopnWidth.y = r.sword(2);
        lp.lopnColor = r.color(3);
        return CreatePenIndirect(&lp);
    }
    if (r.function == META_CREATEBRUSHINDIRECT) {
        if (r.word(0) == kBsNull) return GetStockObject(NULL_BRUSH);
        if (r.word(0) == kBsHatched && r.word(3) == HS_DIAGCROSS) return CreateHatchBrush(HS_DIAGCROSS, r.color(1));
        return CreateSolidBrush(r.color(1));  // other hatches and patterns draw as their colour
    }
    return nullptr;  // kinds we do not draw keep their slot, empty
}

// Puts one pen or brush back after a replay. A live handle goes through SelectObject, so a
// metafile target records it. An object deleted while still selected can no longer be selected, so
// its handle and saved value are set directly.
void restore(HDC hdc, Dc* d, HGDIOBJ handle, bool pen, const Pen& p, const Brush& b) {
    HGDIOBJ current = pen ? d->penHandle : d->brushHandle;
    if (current == handle) return;
    if (object(handle)) {
        SelectObject(hdc, handle);
    } else if (pen) {
        d->penHandle = handle;
        d->pen = p;
    } else {
        d->brushHandle = handle;
        d->brush = b;
    }
}

}  // namespace

// Replays through the public calls, so a metafile DC as the target records everything again.
BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf) {
    Dc* d = dc(hdc);
    MetaFileData* m = metafile(hmf);
    if (!d || !m) return FALSE;
    HeaderView h;
    std::vector<RecordView> records;
    // The whole file is checked before the first call, so malformed bytes draw nothing, and the
    // loop below can index slots and parameters without checks of its own.
    if (!parse(m->bytes.data(), m->bytes.size(), &h, &records, nullptr)) return FALSE;

    // Handles and values are both saved, since a selected object may already have been deleted.
    // Only pen and brush are put back at the end: position, text colour, alignment and background
    // stay as the metafile left them.
    HGDIOBJ savedPen = d->penHandle, savedBrush = d->brushHandle;
    Pen savedPenValue = d->pen;
    Brush savedBrushValue = d->brush;
    std::vector<HGDIOBJ> table(h.objects, nullptr);
    // Kept apart from table because a kind that is not drawn has a null handle but still fills its
    // slot: after a font in slot 0, the next pen must become 1.
    std::vector<bool> used(h.objects, false);

    for (const RecordView& r : records) {
        if (creates_object(r.function)) {
            size_t slot = static_cast<size_t>(std::find(used.begin(), used.end(), false) - used.begin());
            used[slot] = true;  // parse() made sure a slot is free
            table[slot] = create_from(r);
            continue;
        }
        switch (r.function) {
            case META_SELECTOBJECT:
                if (table[r.word(0)]) SelectObject(hdc, table[r.word(0)]);
                break;
            case META_DELETEOBJECT:
                // The DC holds its pen and brush by value, so drawing continues with a deleted
                // object that was selected.
                if (table[r.word(0)]) DeleteObject(table[r.word(0)]);
                table[r.word(0)] = nullptr;
                used[r.word(0)] = false;
                break;
            case META_MOVETO: MoveTo(hdc, r.sword(1), r.sword(0)); break;
            case META_LINETO: LineTo(hdc, r.sword(1), r.sword(0)); break;
            case META_RECTANGLE: Rectangle(hdc, r.sword(3), r.sword(2), r.sword(1), r.sword(0)); break;
            case META_TEXTOUT: {
                int n = r.sword(0);
                // Index of the first word behind the packed text: for n = 3 it is 1 + 4 / 2 = 3,
                // so y is word 3 and x is word 4.
                uint32_t after = 1 + (static_cast<uint32_t>(n) + 1) / 2;
                TextOut(hdc, r.sword(after + 1), r.sword(after),
                        reinterpret_cast<const char*>(r.params + 2), n);
                break;
            }
            case META_SETTEXTALIGN: SetTextAlign(hdc, r.word(0)); break;
            case META_SETTEXTCOLOR: SetTextColor(hdc, r.color(0)); break;
            case META_SETBKCOLOR: SetBkColor(hdc, r.color(0)); break;
            case META_SETBKMODE: SetBkMode(hdc, r.word(0)); break;
            default: break;
        }
    }

    d = dc(hdc);
    if (d) {
        // The caller's objects go back in before the cleanup below, so the replay's own are no
        // longer selected when they are deleted.
        restore(hdc, d, savedPen, true, savedPenValue, savedBrushValue);
        restore(hdc, d, savedBrush, false, savedPenValue, savedBrushValue);
    }
    // Frees what the metafile created but did not delete; entries it did delete were set to null
    // in the loop.
    for (HGDIOBJ o : table)
        if (o) DeleteObject(o);
    return TRUE;
}

namespace plat {

bool read_chart(const std::string& path, int scale, std::vector<uint8_t>* bytes, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (scale < 1 || scale > kMaxScale)
        return fail("the scale " + std::to_string(scale) + " is not one of 1 to " + std::to_string(kMaxScale));
    int fd = io_open(path.c_str(), O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) return fail("cannot open the chart " + path + ": " + std::strerror(errno));
    bool read = io_read_file(fd, kMaxBytes, bytes);
    // Saved before the close, which may change errno and so spoil the reason reported below.
    int readErrno = errno;
    io_close(fd);
    if (!read) return fail("cannot read the chart " + path + ": " + std::strerror(readErrno));
    return true;
}

bool play_chart(const std::string& path, Raster* target, int scale, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!target) return fail("no raster to draw into");
    std::vector<uint8_t> bytes;
    // read_chart also checks the scale and has already filled in the error, so it is passed on as
    // it stands.
    if (!read_chart(path, scale, &bytes, error)) return false;
    std::string why;
    // PlayMetaFile would parse these bytes as well, but it returns only FALSE; parsing here gives
    // the caller the reason.
    if (!parse(bytes.data(), bytes.size(), nullptr, nullptr, &why))
        return fail("the chart " + path + " is not a whole metafile: " + why);
    // The handle is needed just for PlayMetaFile, and the code below has no early return before
    // DeleteMetaFile, so it is released even when no DC could be made.
    HMETAFILE hmf = add_metafile(std::move(bytes));
    HDC hdc = create_surface_dc(target, scale);
    BOOL played = hdc ? PlayMetaFile(hdc, hmf) : FALSE;
    if (hdc) release_surface_dc(hdc);
    DeleteMetaFile(hmf);
    return played ? true : fail("the chart " + path + " could not be replayed");
}

}  // namespace plat

// The page is drawn into a raster of its own at the scale that fits, over a copy of the pixels
// it covers, and copied back into place: the same drawing as play_chart's at that scale.
BOOL _playmetafilefit(HDC hdc, HMETAFILE hmf, int cx, int cy) {
    Dc* d = dc(hdc);
    if (!d || d->kind != DcKind::Surface || !d->surface || cx <= 0 || cy <= 0) return PlayMetaFile(hdc, hmf);
    Raster& window = *d->surface;
    // Whole scales only, by the tighter side: a 1000 x 700 window and a 400 x 300 page give min(2,
    // 2) = 2, an 800 x 600 page with margins of 100 and 50.
    const int fits = std::min(window.width / cx, window.height / cy);
    // A window smaller than the page gives 0, which is raised to the DC's own scale. std::clamp
    // requires that scale to be no more than kMaxScale.
    const int k = std::clamp(fits, d->scale, kMaxScale);
    const int pageW = cx * k, pageH = cy * k;
    // A page larger than the window starts at the left or top edge instead of at a negative
    // offset.
    const int left = std::max(0, (window.width - pageW) / 2), top = std::max(0, (window.height - pageH) / 2);
    if (k == d->scale && left == 0 && top == 0) return PlayMetaFile(hdc, hmf);

    Raster page(pageW, pageH);
    // The part of the page that lies inside the window. For a 300-pixel window and a 400-pixel
    // page w is 300, so neither copy runs past a row.
    const int w = std::min(pageW, window.width - left), h = std::min(pageH, window.height - top);
    // Starting from the window's pixels keeps whatever the metafile does not paint, such as the
    // ground behind transparent text, when the page is copied back.
    for (int y = 0; y < h; ++y)
        std::copy_n(&window.pixels[static_cast<size_t>(top + y) * window.width + left], w,
                    &page.pixels[static_cast<size_t>(y) * pageW]);
    // This DC starts with the default objects, so hdc's pen, brush, text settings and position
    // neither affect the page nor are changed by it.
    HDC pageDc = create_surface_dc(&page, k);
    BOOL played = pageDc ? PlayMetaFile(pageDc, hmf) : FALSE;
    // Released while page still exists, as a raster must outlive the DC drawing into it.
    if (pageDc) release_surface_dc(pageDc);
    // Copied back only after a successful replay, so a failed one leaves the window as it was.
    for (int y = 0; played && y < h; ++y)
        std::copy_n(&page.pixels[static_cast<size_t>(y) * pageW], w,
                    &window.pixels[static_cast<size_t>(top + y) * window.width + left]);
    return played;
}
