#include "engine/config/patch_bank.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/config/checked_alloc.h"

namespace {

void freeBank(PatchBank* bank) {
    for (PatchSlot& slot : bank->slots) std::free(slot.patchName);
    std::free(bank);
}

}  // namespace

Configuration::Configuration() {
    // Bank 0 of each kind exists from the start. Plain allocations: there is no run to stop
    // yet, and two banks of a few kilobytes are far below any limit.
    for (PatchBank** first : {&toneBanks[0], &drumSets[0]}) {
        *first = static_cast<PatchBank*>(std::calloc(1, sizeof(PatchBank)));
        if (!*first) throw std::bad_alloc();
    }
}

Configuration::~Configuration() {
    for (int b = 0; b < 128; ++b) {
        if (toneBanks[b]) freeBank(toneBanks[b]);
        if (drumSets[b]) freeBank(drumSets[b]);
    }
}

PatchBank* create_patch_bank(InterfaceMode& ui) {
    auto* bank = static_cast<PatchBank*>(checked_alloc(ui, sizeof(PatchBank)));
    std::memset(bank, 0, sizeof(PatchBank));
    return bank;
}

void Configuration::noteFileRead(FILE* stream, const char* path) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) return;
    for (const FileRead& file : filesRead)
        if (file.device == status.st_dev && file.inode == status.st_ino) return;
    filesRead.push_back({status.st_dev, status.st_ino, path});
}
