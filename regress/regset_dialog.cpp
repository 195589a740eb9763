#include "regress/regset_dialog.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/date.h"
#include "forms/form.h"
#include "interp/switches.h"
#include "platform/platform.h"
#include "regress/regress_state.h"
#include "regress/settings_commands.h"
#include "series/series_state.h"

TRegSetFm RegSetFm;

namespace {

std::string datetext(float date) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%8.3f", date);
    return buf;
}

}  // namespace

void TRegSetFm::FormShow() {
    StartFit = datetext(fitStart);
    EndFit = datetext(fitEnd);
    EndTest = datetext(testEnd);
    cbShowT = showT != 0;
    cbMode = forecastMode != 0;
    cbCmtype = showRelations != 0;
    cbStochastic = stochastic == 'y';
    cbZip = regZip == 'y';
    cbSecond = secondMode == 'y';
    rbNone = normalityTest == 'n';
    rbJB = normalityTest == 'y';
    rbFull = normalityTest == 'f';
}

void TRegSetFm::OKBtnClick() {
    // Text that is not a number gives 0; a number that no date holds is refused with its text
    // as typed, as the limits command refuses it, and the three limits stay as they were.
    float start = 0, end = 0, test = 0;
    if (readdatenumber(StartFit.c_str(), start) && readdatenumber(EndFit.c_str(), end) &&
        readdatenumber(EndTest.c_str(), test)) {
        fitStart = start;
        fitEnd = end;
        testEnd = test;
    }
    showT = cbShowT ? 1 : 0;
    forecastMode = cbMode ? 1 : 0;
    showRelations = cbCmtype ? 1 : 0;
    stochastic = cbStochastic ? 'y' : 'n';
    setregzip(cbZip);
    secondMode = cbSecond ? 'y' : 'n';
    if (rbNone) normalityTest = 'n';
    else if (rbJB) normalityTest = 'y';
    else if (rbFull) normalityTest = 'f';
}

namespace {

// The dialog as one form: the three dates, the six check boxes, the normality group, OK and
// Cancel. Neither is the default: a dialog nobody answers is cancelled, so that dates shown
// to three decimals are never written back rounded unasked.
class RegSetForm : public Form {
public:
    explicit RegSetForm(TRegSetFm& f) : Form(TRegSetFm::caption), f_(f) {
        field("StartFit", TRegSetFm::Label1, "");
        field("EndFit", TRegSetFm::Label2, "");
        field("EndTest", TRegSetFm::Label3, "");
        check("cbShowT", "Show t and F values", false);
        check("cbMode", "Forecast mode", false);
        check("cbCmtype", "Show relations among independent variables", false);
        check("cbStochastic", "Save results for stochastic simulation", false);
        check("cbZip", "Zip", false);
        check("cbSecond", "Second stage of 2SLS", false);
        radio("RadioGroup1", "Normality tests", {"None", "Jarque-Bera test ", "Full"});
        Button& ok = button("OKBtn", "&OK");
        ok.onClick = [this] {
            f_.StartFit = text("StartFit");
            f_.EndFit = text("EndFit");
            f_.EndTest = text("EndTest");
            const auto boxes = settingBoxes();
            for (std::size_t i = 0; i < boxes.size(); ++i) *boxes[i] = checks()[i].checked;
            const int n = radios().front().index;
            f_.rbNone = n == 0;
            f_.rbJB = n == 1;
            f_.rbFull = n == 2;
            f_.OKBtnClick();
            ok_ = true;
            close();
        };
        Button& cancel = button("CancelBtn", "&Cancel");
        cancel.isCancel = true;
        cancel.onClick = [this] {
            f_.CancelBtnClick();
            close();
        };
    }
    // The controls from the settings (FormShow).
    void fill() {
        f_.FormShow();
        setText("StartFit", f_.StartFit);
        setText("EndFit", f_.EndFit);
        setText("EndTest", f_.EndTest);
        const auto boxes = settingBoxes();
        for (std::size_t i = 0; i < boxes.size(); ++i) checks()[i].checked = *boxes[i];
        radios().front().index = f_.rbFull ? 2 : f_.rbJB ? 1 : f_.rbNone ? 0 : -1;
        ok_ = false;
    }
    bool accepted() const { return ok_; }

private:
    // The model's check boxes in the order of the form's.
    std::array<bool*, 6> settingBoxes() const {
        return {&f_.cbShowT, &f_.cbMode, &f_.cbCmtype, &f_.cbStochastic, &f_.cbZip, &f_.cbSecond};
    }

    TRegSetFm& f_;
    bool ok_ = false;
};

RegSetForm& regsetform_() {
    static RegSetForm form(RegSetFm);
    return form;
}

}  // namespace

int regsetdialog() {
    RegSetForm& dialog = regsetform_();
    dialog.fill();
    dialog.showModal();
    return dialog.accepted() ? 1 : 0;
}

void regsetwindow() {
    // A dialog left open keeps what was edited in it; a closed one is filled anew.
    RegSetForm& dialog = regsetform_();
    if (!dialog.isOpen()) dialog.fill();
    dialog.showModal(true);
}

Form& regsetform() { return regsetform_(); }
