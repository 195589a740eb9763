// The commands of the Vam banks: vamcreate, load, setveclag, vtitle, pmfile, pmmode, and the
// group commands (vam/groups.h).
#pragma once

#include <cstdio>
#include <memory>

#include "interp/command.h"

class DataBank;
class VamChange;

namespace dispatch {
struct Call;
}

// vamcreate <configuration file> <bank stem>: 1 when done, -1 after the usage.
CommandStatus vamcrcmd(std::FILE* in);
// load <name> [<view> <line>]
CommandStatus loadcommand(DataBank* bank, std::FILE* in);
// setveclag <vector> [<# lags>]
CommandStatus setveclag(DataBank* bank, std::FILE* in);
// vtitle [title] / runname [title]
CommandStatus vtitlecmd(DataBank* bank, std::FILE* in);
// pmfile <packed matrix name> [file name]
CommandStatus pmfilegate(DataBank* bank, std::FILE* in);
// pmmode [advanced|simple], carried out by the command chains.
CommandStatus pmmodeinline(const dispatch::Call& call);

// A command's writes into its Vam bank as one change (vam/vamjournal.h): when the program is
// killed before the command returns, or one of its writes fails, every element it wrote is
// put back as it was. Nothing happens for a bank that is not a Vam bank.
class BankChange {
public:
    explicit BankChange(DataBank* bank);
    ~BankChange();
    BankChange(const BankChange&) = delete;
    BankChange& operator=(const BankChange&) = delete;

private:
    std::unique_ptr<VamChange> change_;
};

// The gateway handlers run as one change of the default bank.
template <CommandStatus (*handler)(DataBank*, std::FILE*)>
CommandStatus onechange(DataBank* bank, std::FILE* in) {
    BankChange change(bank);
    return handler(bank, in);
}
template <CommandStatus (*handler)(DataBank*, std::FILE*, int)>
CommandStatus onechangemode(DataBank* bank, std::FILE* in, int mode) {
    BankChange change(bank);
    return handler(bank, in, mode);
}

// pmmode [advanced|simple] on the given switch (the packed-matrix mode of the Vam banks).
CommandStatus pmmodecmd(std::FILE* in, bool& advanced);
