#include "views/small_dialogs.h"

TSaveQuFm SaveQuFm;
TSorryFm SorryFm;
TShowCopy ShowCopy;

TSaveQuFm::TSaveQuFm() : Form("Save Query") {
    // Above the other windows, in the middle of the desktop.
    keptOnTop = true;
    place = Place::screenCentre;
    label("Label1", "Save the current contents of the editor?");
    Button& yes = button("YesBtn", "&Yes");
    yes.isDefault = true;
    yes.onClick = [this] { modalResult = saveYes; close(); };
    button("NoBtn", "&No").onClick = [this] { modalResult = saveNo; close(); };
    Button& cancel = button("CancelBtn", "Cancel");
    cancel.isCancel = true;
    cancel.onClick = [this] { modalResult = saveCancel; close(); };
}

int TSaveQuFm::ask() {
    // A form closed any other way than by its buttons answers Cancel.
    modalResult = saveCancel;
    showModal();
    return modalResult;
}

int TSaveQuFm::ask(const std::string& question) {
    const std::string editors = text("Label1");
    setText("Label1", question);
    const int answer = ask();
    setText("Label1", editors);
    return answer;
}

TSorryFm::TSorryFm() : Form("Sorry, Not Found") {
    keptOnTop = true;
    label("Label1", "     Not Found").colour = 0x0000ff;  // red
    Button& ok = button("OKSorry", "OK");
    ok.isDefault = true;
    ok.onClick = [this] { OKSorryClick(); };
}

void TSorryFm::notfound() {
    enabled = true;
    FormShow();
    showModal();
    enabled = false;
}

TShowCopy::TShowCopy() : Form("Copy options") {
    place = Place::screenCentre;
    title_ = &check("cbIncTitle", "&Title", true);
    rows_ = &check("cbIncRowHeaders", "Fixed &rows", true);
    cols_ = &check("cbIncColHeaders", "Fixed &columns", true);
    notation_ = &radio("gbNotation", "Notation for data cells", {"&Scientific", "&Fixed decimals"});
    notation_->index = 1;
    Button& ok = button("BitBtn1", "OK");
    ok.isDefault = true;
    using L = Layout;
    layout(L::column({L::group("Include", {L::control("cbIncTitle"), L::control("cbIncRowHeaders"),
                                           L::control("cbIncColHeaders")}),
                      L::control("gbNotation")}));
}

void TShowCopy::ask() { showModal(); }
bool TShowCopy::cbIncTitle() const { return title_->checked; }
bool TShowCopy::cbIncRowHeaders() const { return rows_->checked; }
bool TShowCopy::cbIncColHeaders() const { return cols_->checked; }
bool TShowCopy::rbScientific() const { return notation_->index == 0; }
