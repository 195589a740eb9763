// The bank slots and the workspace calendar.
#include "banks/slots.h"

#include "banks/databank.h"
#include "banks/jexbank.h"
#include "interp/dispatch_table.h"

DataBank* bankSlots[28] = {};
void (*slotClosedHook)(int slot) = nullptr;
JexBank* workspaceBank = nullptr;
DataBank* lastSupplierBank = nullptr;
char bankTypes[bankSlotCount] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
std::int16_t assignedBankCount = 0;
signed char defaultVamBank = -1;
char findMode = 'm';
char vamMode = 'a';
std::string defaultBankPath;

// Until jex.cfg says otherwise: the calendar of a lettered bank's defaults.
std::int16_t wsBaseYear = 1965;
std::int16_t wsMaxObs = 200;
std::int16_t wsFirstMonth = 1;
std::int16_t cfgFirstMonth = 1;
std::int16_t wsSeriesCount = 0;
std::int16_t currentFrequency = 0;

void setWorkspaceBank(JexBank* bank) {
    workspaceBank = bank;
    bankSlots[workspaceSlot] = bank;
}

void setLastSupplier(DataBank* bank) {
    lastSupplierBank = bank;
    bankSlots[lastSupplierSlot] = bank;
}

bool closebankslot(int s) {
    // A free slot with no kind letter is already closed: no hook runs and the count stays as it
    // is.
    if (!bankSlots[s] && bankTypes[s] == ' ') return true;
    if (bankSlots[s] && !bankSlots[s]->readyToClose(s)) return false;
    if (slotClosedHook) slotClosedHook(s);  // the look window showing this slot's bank closes
    delete bankSlots[s];
    bankSlots[s] = nullptr;
    // The count drops only for a slot that had a kind letter, matching the increment made when a
    // bank is assigned.
    if (bankTypes[s] != ' ') --assignedBankCount;
    bankTypes[s] = ' ';
    if (defaultVamBank == s) defaultVamBank = -1;
    return true;
}

void deleteallbanks() {
    delete workspaceBank;
    setWorkspaceBank(nullptr);
    // The loop covers entries 0..25 only; the workspace was deleted above, and entry 27 is only
    // cleared by setLastSupplier below.
    for (int s = 0; s < bankSlotCount; ++s) {
        delete bankSlots[s];
        bankSlots[s] = nullptr;
        bankTypes[s] = ' ';
    }
    setLastSupplier(nullptr);
    assignedBankCount = 0;
    defaultVamBank = -1;
}

void resetbankslots() {
    deleteallbanks();
    findMode = 'm';
    vamMode = 'a';
    defaultBankPath.clear();
    wsBaseYear = 1965;
    wsMaxObs = 200;
    wsFirstMonth = 1;
    cfgFirstMonth = 1;
    wsSeriesCount = 0;
    currentFrequency = 0;
}

// The command gateway of the default Vam bank reaches the bank through these.
namespace {
DataBank* defaultvambank() {
    // Gives null for -1 or any other slot outside a..z.
    return defaultVamBank >= 0 && defaultVamBank < bankSlotCount ? bankSlots[defaultVamBank] : nullptr;
}
CommandStatus storevambank(DataBank* bank) { return asstatus(bank->storecmd()); }
// The comma expression sets both gateway hooks while this file's statics are initialized, then
// yields true.
const bool gatewayHooksSet = (defaultVamBankHook = defaultvambank, storeVamBankHook = storevambank, true);
}  // namespace
