/*
 * Keeps every formula cell of the workbook in reusable slots found by cell, and keeps an index of
 * which formulas read which cells, so that a change recomputes only the formulas it reaches.
 * install fills a slot and listen records what it reads; erase and moved free slots, whose old
 * listener entries are counted as stale until the index is rebuilt. put, changed, moved and
 * computeuncached gather seed formulas and hand them to recompute. recompute takes in every
 * formula that reads a seed, directly or not, evaluates them in dependency order and gives #VALUE!
 * to the formulas of a circle. Frozen formulas are never computed: when something they read
 * changes, they get an error value and one warning through formulaWarningHook.
 */
#include "excel/formula_graph.h"

#include <strings.h>

#include <algorithm>
#include <cfenv>
#include <cstring>

namespace xlmodel {

namespace {

// A range of at most this many cells listens cell by cell.
constexpr long smallRange = 16;

// Bounds are inclusive on both sides: rows 2 to 4 contain row 4.
bool contains(const Rect& r, int row, int col) {
    return row >= r.row1 && row <= r.row2 && col >= r.col1 && col <= r.col2;
}

// Inclusive rectangles overlap when, on both axes, each starts no later than the other ends: rows
// 1 to 3 and rows 3 to 5 share row 3.
bool intersects(const Rect& a, const Rect& b) {
    return a.row1 <= b.row2 && b.row1 <= a.row2 && a.col1 <= b.col2 && b.col1 <= a.col2;
}

// What a frozen formula does that is not computed here, and the error value it gets when a
// cell it reads changes.
std::string uncomputed(const Formula& f, Value& error) {
    // The first reason found is the one given: an unknown function call or an unknown name in the
    // code, then a reference to a missing sheet; with none of these the text speaks of an array
    // formula and the value is #N/A.
    for (const FNode& n : f.code) {
        if (n.op == FOp::call && n.function < 0) {
            error = Value::error("#NAME?");
            // Newer functions are stored with a prefix (_xlfn.XLOOKUP): named without it.
            std::string name = n.text;
            // The comparison ignores case, and a name no longer than the prefix is kept as
            // written.
            for (const char* prefix : {"_xlfn.", "_xlws."})
                if (name.size() > std::strlen(prefix) && strncasecmp(name.c_str(), prefix, std::strlen(prefix)) == 0)
                    name = name.substr(std::strlen(prefix));
            return "uses the function " + name + ", which Jex7 does not compute";
        }
        if (n.op == FOp::name) {
            error = Value::error("#NAME?");
            return "uses the name " + n.text + ", which Jex7 does not know";
        }
    }
    for (const FormulaRef& r : f.refs)
        if (r.missingSheet) {
            error = Value::error("#REF!");
            return "reads the sheet " + r.sheetName + ", which the workbook does not have";
        }
    error = Value::error("#N/A");
    return "is an array formula, which Jex7 does not compute";
}

}  // namespace

// While this is null, no warnings are produced.
FormulaWarningHook formulaWarningHook = nullptr;

std::uint64_t FormulaGraph::cellkey(std::uint32_t sheetId, int row, int col) {
    // The sheet id fills the upper 32 bits, which changed reads back with key >> 32 to keep only
    // the keys of one sheet.
    return (static_cast<std::uint64_t>(sheetId) << 32) | Worksheet::key(row, col);
}

std::uint32_t FormulaGraph::slotat(const Worksheet& sheet, int row, int col) const {
    // With no live formulas the map lookup is skipped.
    if (live_ == 0) return npos;
    auto it = byCell_.find(cellkey(sheet.id(), row, col));
    return it == byCell_.end() ? npos : it->second;
}

const std::string* FormulaGraph::text(const Worksheet& sheet, int row, int col) const {
    std::uint32_t id = slotat(sheet, row, col);
    return id == npos ? nullptr : &slots_[id].text;
}

bool FormulaGraph::frozen(const Worksheet& sheet, int row, int col) const {
    std::uint32_t id = slotat(sheet, row, col);
    return id != npos && slots_[id].frozen;
}

bool FormulaGraph::array(const Worksheet& sheet, int row, int col) const {
    std::uint32_t id = slotat(sheet, row, col);
    return id != npos && slots_[id].array;
}

std::uint32_t FormulaGraph::install(Worksheet& sheet, int row, int col, std::unique_ptr<Formula> f,
                                    const std::string& raw, bool frozen, bool array) {
    // Any formula already at the cell is erased first, so a cell has at most one slot.
    erase(sheet, row, col);
    std::uint32_t id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[id];
    s.live = true;
    // The serial is raised each time a slot is filled, so listener entries recorded under an
    // earlier occupant of a reused slot carry an older serial.
    ++s.serial;
    s.sheet = &sheet;
    s.row = row;
    s.col = col;
    // Without a parsed formula the raw text is kept, with "=" put in front when it lacks one: raw
    // "A1+1" becomes "=A1+1".
    s.text = f ? formulatext(*f) : (raw.empty() || raw[0] != '=' ? "=" + raw : raw);
    s.parsed = std::move(f);
    s.frozen = frozen;
    s.array = array;
    s.lost = false;
    s.entries = 0;
    ++live_;
    byCell_[cellkey(sheet.id(), row, col)] = id;
    // An unparsed formula is queued so that the next change anywhere can mark its cached value
    // stale through addunread.
    if (!s.parsed) unread_.push_back(id);
    listen(id);
    return id;
}

// Each rectangle the formula reads becomes either one entry per cell, when it has at most
// smallRange cells, or one range entry on its sheet: a 1 by 16 range adds 16 cell entries, a 4 by
// 5 range adds one range entry. s.entries keeps the count for the stale bookkeeping of erase.
void FormulaGraph::listen(std::uint32_t id) {
    Slot& s = slots_[id];
    if (!s.parsed) return;
    // precedents_ is a scratch buffer shared by all calls.
    precedents_.clear();
    formulaprecedents(*s.parsed, *s.sheet, precedents_);
    for (const Precedent& p : precedents_) {
        const Rect& r = p.rect;
        long cells = static_cast<long>(r.row2 - r.row1 + 1) * (r.col2 - r.col1 + 1);
        if (cells <= smallRange) {
            for (int row = r.row1; row <= r.row2; ++row)
                for (int col = r.col1; col <= r.col2; ++col) {
                    cellListeners_[cellkey(p.sheet->id(), row, col)].push_back({id, s.serial});
                    ++s.entries;
                }
        } else {
            rangeListeners_[p.sheet->id()].push_back({r, id, s.serial});
            ++s.entries;
        }
    }
    liveEntries_ += s.entries;
}

// All entries, stale and live, are dropped and each live slot lists itself again, so both counters
// start again from what listen adds.
void FormulaGraph::rebuildindex() {
    cellListeners_.clear();
    rangeListeners_.clear();
    liveEntries_ = staleEntries_ = 0;
    for (std::uint32_t id = 0; id < slots_.size(); ++id)
        if (slots_[id].live) {
            slots_[id].entries = 0;
            listen(id);
        }
}

bool FormulaGraph::erase(const Worksheet& sheet, int row, int col) {
    std::uint32_t id = slotat(sheet, row, col);
    if (id == npos) return false;
    Slot& s = slots_[id];
    // The listener entries of the slot stay in the index; they are only moved from the live count
    // to the stale count.
    byCell_.erase(cellkey(sheet.id(), row, col));
    s.live = false;
    s.parsed.reset();
    s.text.clear();
    liveEntries_ -= s.entries;
    staleEntries_ += s.entries;
    s.entries = 0;
    --live_;
    free_.push_back(id);
    // Entries of dropped formulas are skipped where they lie; the index is rebuilt once
    // they outnumber the live ones.
    if (staleEntries_ > liveEntries_ + 4096) rebuildindex();
    return true;
}

template <class F>
void FormulaGraph::dependents(std::uint32_t sheetId, int row, int col, F f) const {
    if (auto it = cellListeners_.find(cellkey(sheetId, row, col)); it != cellListeners_.end())
        for (const Entry& e : it->second)
            if (valid(e)) f(e.id);
    if (auto it = rangeListeners_.find(sheetId); it != rangeListeners_.end())
        for (const RangeEntry& e : it->second)
            if (contains(e.rect, row, col) && valid({e.id, e.serial})) f(e.id);
}

void FormulaGraph::put(Worksheet& sheet, int row, int col, std::unique_ptr<Formula> f) {
    // The new formula is evaluated together with the stale unread formulas and every formula that
    // reads its cell.
    std::uint32_t id = install(sheet, row, col, std::move(f), {}, false, false);
    std::vector<std::uint32_t> seeds{id};
    addunread(seeds);
    recompute(seeds);
}

void FormulaGraph::addunread(std::vector<std::uint32_t>& seeds) {
    // A formula that could not be read may read any cell: whatever changes, its cached value
    // can no longer be trusted. Each is taken once; those taken leave the list.
    for (std::uint32_t id : unread_) {
        const Slot& s = slots_[id];
        // Only live, frozen, unparsed formulas not yet marked lost are seeded.
        if (s.live && !s.parsed && s.frozen && !s.lost) seeds.push_back(id);
    }
    unread_.clear();
}

void FormulaGraph::putread(Worksheet& sheet, int row, int col, std::unique_ptr<Formula> f, const std::string& raw,
                           bool cached, bool array) {
    // A formula that was not parsed, has something the evaluator does not know, or is an array
    // formula is frozen and keeps the value the file cached.
    bool frozen = !f || !f->known || array;
    std::uint32_t id = install(sheet, row, col, std::move(f), raw, frozen, array);
    // A computable formula that came without a cached value waits for computeuncached; nothing is
    // evaluated while reading.
    if (!cached && !frozen) uncached_.push_back(id);
}

void FormulaGraph::computeuncached() {
    std::vector<std::uint32_t> seeds;
    seeds.swap(uncached_);
    // Ids whose slot was freed since they were queued are dropped; the rest are computed in one
    // recompute so their order follows their dependencies.
    seeds.erase(std::remove_if(seeds.begin(), seeds.end(), [&](std::uint32_t id) { return !slots_[id].live; }),
                seeds.end());
    if (!seeds.empty()) recompute(seeds);
}

void FormulaGraph::changed(const Worksheet& sheet, const Rect& cells) {
    if (live_ == 0) return;
    std::vector<std::uint32_t> seeds;
    long area = static_cast<long>(cells.row2 - cells.row1 + 1) * (cells.col2 - cells.col1 + 1);
    // When the rectangle has no more cells than there are cell listener keys, each cell is looked
    // up; otherwise the keys are scanned once and filtered by sheet and rectangle, so a change
    // over a whole column costs one pass over the map.
    if (area <= static_cast<long>(cellListeners_.size())) {
        for (int r = cells.row1; r <= cells.row2; ++r)
            for (int c = cells.col1; c <= cells.col2; ++c)
                if (auto it = cellListeners_.find(cellkey(sheet.id(), r, c)); it != cellListeners_.end())
                    for (const Entry& e : it->second)
                        if (valid(e)) seeds.push_back(e.id);
    } else {
        for (const auto& [key, list] : cellListeners_) {
            if ((key >> 32) != sheet.id()) continue;
            std::uint32_t k = static_cast<std::uint32_t>(key);
            // The lower 32 bits of the key are split back into row and column to test them against
            // the changed rectangle.
            if (!contains(cells, static_cast<int>(k >> 9), static_cast<int>(k & 511))) continue;
            for (const Entry& e : list)
                if (valid(e)) seeds.push_back(e.id);
        }
    }
    if (auto it = rangeListeners_.find(sheet.id()); it != rangeListeners_.end())
        for (const RangeEntry& e : it->second)
            if (intersects(e.rect, cells) && valid({e.id, e.serial})) seeds.push_back(e.id);
    // Any change at all also seeds the stale unread formulas.
    addunread(seeds);
    if (!seeds.empty()) recompute(seeds);
}

void FormulaGraph::evaluate(Slot& s) {
    // A frozen formula only gets its error value; the warning is given the first time, and lost
    // keeps it from being given again.
    if (s.frozen) {
        // A cell it reads changed (any cell, for a formula that could not be read): the value
        // the other program cached is stale.
        Value error = Value::error("#NAME?");
        std::string what = s.parsed ? uncomputed(*s.parsed, error) : "is a formula Jex7 cannot read";
        s.sheet->putresult(s.row, s.col, error);
        if (!s.lost && formulaWarningHook)
            formulaWarningHook(cellname(*s.sheet, s.row, s.col) + " " + what +
                               (s.parsed ? "; a cell it reads changed" : "; a cell of the workbook changed") +
                               ", so its value is " + error.text + " now.");
        s.lost = true;
        return;
    }
    // An unparsed formula that is not frozen is left as it is.
    if (!s.parsed) return;
    ++evaluations_;
    s.sheet->putresult(s.row, s.col, evaluateformula(*s.parsed, *s.sheet, s.row, s.col));
}

void FormulaGraph::recompute(const std::vector<std::uint32_t>& seeds) {
    // The evaluator turns infinities and NaNs into error values (#NUM!, #DIV/0!): the
    // floating-point status they raise is not the command's, and the status the command had
    // before is kept.
    struct FloatStatusKept {
        std::fenv_t env;
        FloatStatusKept() { std::feholdexcept(&env); }
        ~FloatStatusKept() { std::fesetenv(&env); }
    } kept;
    // The formulas to compute: the seeds and, again and again, the formulas that read a
    // formula cell already taken; with the edges between them (local numbers).
    if (++stamp_ == 0) {
        for (Slot& s : slots_) s.mark = 0;
        stamp_ = 1;
    }
    std::vector<std::uint32_t>& order = order_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges = edges_;
    order.clear();
    edges.clear();
    auto take = [&](std::uint32_t id) {
        Slot& s = slots_[id];
        if (s.mark == stamp_) return;
        s.mark = stamp_;
        // local is the slot's position in order and serves as its vertex number in edges.
        s.local = static_cast<std::uint32_t>(order.size());
        order.push_back(id);
    };
    for (std::uint32_t id : seeds)
        if (slots_[id].live) take(id);
    // order grows while it is walked, so the formulas that read the ones already taken are taken
    // in turn. Each edge runs from a formula to one that reads it.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Slot& s = slots_[order[i]];
        std::uint32_t from = static_cast<std::uint32_t>(i);
        dependents(s.sheet->id(), s.row, s.col, [&](std::uint32_t id) {
            take(id);
            edges.emplace_back(from, slots_[id].local);
        });
    }
    const std::size_t n = order.size();
    if (edges.empty()) {
        // Nothing of the set reads another: each is computed once, as it comes.
        for (std::uint32_t id : order) evaluate(slots_[id]);
        return;
    }
    // Adjacency in one array, and the number of formulas of the set each one reads.
    std::vector<std::uint32_t> start(n + 1, 0), next(edges.size()), waiting(n, 0);
    for (const auto& [a, b] : edges) {
        ++start[a + 1];
        ++waiting[b];
    }
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (const auto& [a, b] : edges) next[fill[a]++] = b;
    }
    std::vector<char> done(n, 0);
    std::vector<std::uint32_t> ready;
    for (std::uint32_t i = 0; i < n; ++i)
        if (waiting[i] == 0) ready.push_back(i);
    std::size_t finished = 0;
    // Each edge out of u lowers its target's waiting count once, so a duplicate edge adds two and
    // removes two; a target whose count reaches 0 is ready.
    auto release = [&](std::uint32_t u) {
        done[u] = 1;
        ++finished;
        for (std::uint32_t k = start[u]; k < start[u + 1]; ++k) {
            std::uint32_t v = next[k];
            if (!done[v] && --waiting[v] == 0) ready.push_back(v);
        }
    };
    for (;;) {
        while (!ready.empty()) {
            std::uint32_t u = ready.back();
            ready.pop_back();
            if (done[u]) continue;
            evaluate(slots_[order[u]]);
            release(u);
        }
        // When nothing is ready and formulas are left, every one of them waits on a circle or on a
        // formula after one.
        if (finished == n) break;
        // What is left lies on a circle or after one. The strongly connected parts of the
        // rest (Tarjan's method, without recursion): every formula of a circle is #VALUE!.
        std::vector<std::uint32_t> index(n, npos), low(n, 0), stack, call;
        std::vector<char> onStack(n, 0);
        std::vector<std::uint32_t> edgeAt(n, 0);
        std::uint32_t counter = 0;
        std::vector<std::uint32_t> circle;
        for (std::uint32_t root = 0; root < n; ++root) {
            if (done[root] || index[root] != npos) continue;
            call.push_back(root);
            index[root] = low[root] = counter++;
            edgeAt[root] = start[root];
            stack.push_back(root);
            onStack[root] = 1;
            while (!call.empty()) {
                std::uint32_t u = call.back();
                if (edgeAt[u] < start[u + 1]) {
                    std::uint32_t v = next[edgeAt[u]++];
                    if (done[v]) continue;
                    if (index[v] == npos) {
                        index[v] = low[v] = counter++;
                        edgeAt[v] = start[v];
                        stack.push_back(v);
                        onStack[v] = 1;
                        call.push_back(v);
                    } else if (onStack[v]) {
                        low[u] = std::min(low[u], index[v]);
                    }
                    continue;
                }
                call.pop_back();
                if (!call.empty()) low[call.back()] = std::min(low[call.back()], low[u]);
                if (low[u] != index[u]) continue;
                std::vector<std::uint32_t> part;
                for (;;) {
                    std::uint32_t w = stack.back();
                    stack.pop_back();
                    onStack[w] = 0;
                    part.push_back(w);
                    if (w == u) break;
                }
                // A part is a circle when it has more than one formula, or when its single formula
                // has an edge to itself.
                bool loop = part.size() > 1;
                for (std::uint32_t k = start[u]; !loop && k < start[u + 1]; ++k) loop = next[k] == u;
                if (loop) circle.insert(circle.end(), part.begin(), part.end());
            }
        }
        if (circle.empty()) {
            // Cannot happen; compute the rest in any order rather than stop.
            for (std::uint32_t u = 0; u < n; ++u)
                if (!done[u]) {
                    evaluate(slots_[order[u]]);
                    release(u);
                }
            break;
        }
        // Circle members get their values first; releasing them then makes the formulas after the
        // circle ready, and they compute from those #VALUE! results on the next pass of the loop.
        for (std::uint32_t u : circle) {
            Slot& s = slots_[order[u]];
            // A formula not computed here loses its value as it does outside a circle.
            if (s.frozen) evaluate(s);
            else if (s.parsed) s.sheet->putresult(s.row, s.col, Value::error("#VALUE!"));
        }
        for (std::uint32_t u : circle)
            if (!done[u]) release(u);
    }
}

void FormulaGraph::moved(Worksheet& sheet, bool byRow, int at, int count) {
    if (live_ == 0) return;
    std::vector<std::uint32_t> seeds;
    int end = count < 0 ? at - count - 1 : 0;
    for (std::uint32_t id = 0; id < slots_.size(); ++id) {
        Slot& s = slots_[id];
        if (!s.live) continue;
        if (s.sheet == &sheet) {
            int& line = byRow ? s.row : s.col;
            if (count < 0 && line >= at && line <= end) {
                // The cell itself was deleted.
                s.live = false;
                s.parsed.reset();
                s.text.clear();
                --live_;
                free_.push_back(id);
                continue;
            }
            if (line >= at) line += count;
        }
        if (s.parsed) {
            bool textChanged = false;
            // References are adjusted in formulas on every sheet, not only the moved one; a
            // formula whose references changed becomes a seed.
            if (moveformularefs(*s.parsed, *s.sheet, sheet, byRow, at, count, textChanged)) seeds.push_back(id);
            if (textChanged) s.text = formulatext(*s.parsed);
        }
    }
    // Cell keys have moved, so the lookup is filled again, every live serial is raised and the
    // listener index is rebuilt.
    byCell_.clear();
    for (std::uint32_t id = 0; id < slots_.size(); ++id)
        if (slots_[id].live) {
            ++slots_[id].serial;
            byCell_[cellkey(slots_[id].sheet->id(), slots_[id].row, slots_[id].col)] = id;
        }
    rebuildindex();
    addunread(seeds);
    if (!seeds.empty()) recompute(seeds);
}

// Only the stored text of formulas that name the sheet is written again; no value is recomputed.
void FormulaGraph::renamed(const Worksheet& sheet) {
    for (Slot& s : slots_) {
        if (!s.live || !s.parsed) continue;
        for (const FormulaRef& r : s.parsed->refs)
            if (r.qualified && r.sheet == &sheet) {
                s.text = formulatext(*s.parsed);
                break;
            }
    }
}

}  // namespace xlmodel
