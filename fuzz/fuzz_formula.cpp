// Fuzz target: the formula parser, printer and evaluator on arbitrary text. Whatever the
// text, parsing either refuses it with a reason or gives a formula whose printed text parses
// again to the same text; the formula is then computed in a small workbook (cells of two
// sheets with numbers, texts, Booleans, errors and empty cells) and moved by inserted and
// deleted rows and columns. Deep nesting, long ranges and huge numbers end in a refusal or a
// value, never a crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "excel/formula.h"
#include "excel/formula_graph.h"
#include "platform/platform.h"
#include "platform/quiet_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::QuietPlatform quiet;
    platform::install(&quiet);
    if (size > 9000) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    xlmodel::Workbook book("fuzz");
    xlmodel::Worksheet& s = book.addSheet(nullptr, false);
    xlmodel::Worksheet& other = book.addSheet(nullptr, false);
    other.setName("Data 2");
    s.setValue(1, 1, xlmodel::Value::num(5));
    s.setValue(2, 1, xlmodel::Value::num(-2.5e300));
    s.setValue(3, 1, xlmodel::Value::str("text"));
    s.setValue(4, 1, xlmodel::Value::boolean(true));
    s.setValue(5, 1, xlmodel::Value::error("#N/A"));
    s.setValue(1, 2, xlmodel::Value::str("12"));
    other.setValue(1, 2, xlmodel::Value::num(100));
    std::unique_ptr<xlmodel::Formula> f;
    try {
        f = xlmodel::parseformula(text, book);
    } catch (const xlmodel::ServerError&) {
        return 0;
    }
    std::string printed = xlmodel::formulatext(*f);
    std::string again;
    try {
        again = xlmodel::formulatext(*xlmodel::parseformula(printed, book));
    } catch (const xlmodel::ServerError&) {
        std::abort();  // a printed formula must parse
    }
    if (again != printed) std::abort();
    xlmodel::Value v = xlmodel::evaluateformula(*f, s, 3, 3);
    if (v.kind == xlmodel::Kind::empty) std::abort();
    // In the workbook: computed where it stands, then moved about.
    s.setFormula(3, 3, text);
    s.setFormula(4, 3, "=C3+1");
    s.setValue(1, 1, xlmodel::Value::num(6));
    s.deleteRow(2);
    s.insertColumn(1);
    s.insertRow(1);
    s.deleteColumn(2);
    if (s.formula(4, 3).empty()) std::abort();
    return 0;
}
