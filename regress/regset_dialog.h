// The Regression Settings dialog as a model: its edits, check boxes and radio buttons,
// filled from the regression settings when it is shown and written back by OK. The main
// window's "&Settings" item shows it without waiting (regsetwindow), the options dialog
// until it is closed (regsetdialog).
#pragma once

#include <string>

class Form;

class TRegSetFm {
public:
    static constexpr const char* caption = "Regression Settings";
    static constexpr const char* Label1 = "Start fit";
    static constexpr const char* Label2 = "End fit";
    static constexpr const char* Label3 = "End test or forecast";
    static constexpr const char* Label4 = "of 2SLS";

    // Fills the controls from the settings.
    void FormShow();
    // Writes the controls back into the settings and closes.
    void OKBtnClick();
    // Closes without changing anything.
    void CancelBtnClick() {}

    // Edits.
    std::string StartFit, EndFit, EndTest;
    // Check boxes.
    bool cbShowT = false;       // "Show t and F values"
    bool cbMode = false;        // "Forecast mode"
    bool cbCmtype = false;      // "Show relations among independent variables"
    bool cbStochastic = false;  // "Save results for stochastic simulation"
    bool cbZip = false;         // "Zip"
    bool cbSecond = false;      // "Second stage "
    // RadioGroup1 "Normality tests".
    bool rbNone = true;         // "None"
    bool rbJB = false;          // "Jarque-Bera test "
    bool rbFull = false;        // "Full"
};

extern TRegSetFm RegSetFm;

// Shows the dialog as one form, filled from the settings: OK writes it back, Cancel (also
// what a dialog nobody answers does) changes nothing. Returns 1 after OK, 0 after Cancel.
int regsetdialog();
// The same dialog shown without waiting (the Regression menu): filled from the settings
// unless it was left open.
void regsetwindow();
// The dialog's form (the Window menu's row).
Form& regsetform();
