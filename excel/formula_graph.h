// The formulas of a workbook and what depends on what: each formula cell knows the cells
// and ranges it reads, and a change of cells recomputes exactly the formulas that read them,
// then those that read these, in an order where every formula comes after the formulas it
// reads. Every cell of a circular reference gets #VALUE!.
//
// A formula read from a file keeps the value the file cached for it until something it reads
// changes. One that names a function, a name or a sheet we do not know, or an array formula,
// is never computed here: it keeps the value the other program cached until a cell it reads
// changes, and then becomes an error value (#NAME? for an unknown function or name, #REF!
// for a missing sheet, #N/A for an array formula), with a warning naming the cell and what
// is not computed, so that no reader is shown a stale number. A formula that does not parse
// keeps its text and cached value (what it reads is not known).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "excel/formula.h"

namespace xlmodel {

// Receives the warning text (without "Warning:  " and the line end) when a formula that is
// not computed here loses its value; none by default.
using FormulaWarningHook = void (*)(const std::string& text);
extern FormulaWarningHook formulaWarningHook;

class FormulaGraph {
public:
    FormulaGraph() = default;
    FormulaGraph(const FormulaGraph&) = delete;
    FormulaGraph& operator=(const FormulaGraph&) = delete;

    bool empty() const { return live_ == 0; }
    std::size_t size() const { return live_; }
    // The formula text of a cell ("=..."), null when it holds none.
    const std::string* text(const Worksheet& sheet, int row, int col) const;
    // True when the cell's formula is kept as another program computed it (never computed
    // here), and when it is an array formula.
    bool frozen(const Worksheet& sheet, int row, int col) const;
    bool array(const Worksheet& sheet, int row, int col) const;

    // Puts a formula into a cell (replacing one there) and computes it and every formula
    // that depends on the cell.
    void put(Worksheet& sheet, int row, int col, std::unique_ptr<Formula> f);
    // A formula as read from a file: parsed (null when it does not parse: `raw` is kept),
    // with or without the value the file cached for it; nothing is computed yet.
    void putread(Worksheet& sheet, int row, int col, std::unique_ptr<Formula> f, const std::string& raw,
                 bool cached, bool array);
    // Computes the formulas read without a cached value, and what depends on them.
    void computeuncached();
    // Drops the formula of a cell (its value stays); false when it had none.
    bool erase(const Worksheet& sheet, int row, int col);
    // The values of a range of cells changed: recompute what depends on them.
    void changed(const Worksheet& sheet, const Rect& cells);
    // Rows (byRow) or columns were inserted (count > 0) or deleted (count < 0) at `at` and
    // the cells already moved: formulas move with their cells, references move as the cells
    // did (#REF! for deleted ones), and what reads differently is recomputed.
    void moved(Worksheet& sheet, bool byRow, int at, int count);
    // A sheet was renamed: the texts that name it follow.
    void renamed(const Worksheet& sheet);

    // Formulas evaluated since the workbook was made.
    std::uint64_t evaluations() const { return evaluations_; }

private:
    struct Slot {
        bool live = false;
        std::uint32_t serial = 0;
        Worksheet* sheet = nullptr;
        int row = 0, col = 0;
        std::unique_ptr<Formula> parsed;  // null when it did not parse
        std::string text;
        bool frozen = false;
        bool array = false;
        bool lost = false;  // a frozen formula that became an error value
        std::uint32_t entries = 0;  // listener entries registered for it
        // Work of one recomputation.
        std::uint32_t mark = 0;
        std::uint32_t local = 0;
    };
    struct Entry {
        std::uint32_t id, serial;
    };
    struct RangeEntry {
        Rect rect;
        std::uint32_t id, serial;
    };

    static std::uint64_t cellkey(std::uint32_t sheetId, int row, int col);
    std::uint32_t slotat(const Worksheet& sheet, int row, int col) const;  // npos when none
    std::uint32_t install(Worksheet& sheet, int row, int col, std::unique_ptr<Formula> f,
                          const std::string& raw, bool frozen, bool array);
    void listen(std::uint32_t id);
    void rebuildindex();
    bool valid(const Entry& e) const { return slots_[e.id].live && slots_[e.id].serial == e.serial; }
    template <class F>
    void dependents(std::uint32_t sheetId, int row, int col, F f) const;
    void recompute(const std::vector<std::uint32_t>& seeds);
    void evaluate(Slot& s);
    void addunread(std::vector<std::uint32_t>& seeds);

    static constexpr std::uint32_t npos = 0xffffffffu;

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::size_t live_ = 0;
    std::unordered_map<std::uint64_t, std::uint32_t> byCell_;
    std::unordered_map<std::uint64_t, std::vector<Entry>> cellListeners_;
    std::unordered_map<std::uint32_t, std::vector<RangeEntry>> rangeListeners_;
    std::size_t liveEntries_ = 0, staleEntries_ = 0;
    std::vector<std::uint32_t> uncached_;
    std::vector<std::uint32_t> unread_;  // formulas that did not parse, not yet lost
    std::uint32_t stamp_ = 0;
    std::uint64_t evaluations_ = 0;
    std::vector<Precedent> precedents_;  // scratch
    std::vector<std::uint32_t> order_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;
};

}  // namespace xlmodel
