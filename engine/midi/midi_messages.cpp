#include "engine/midi/midi_messages.h"

namespace {

// What a message is read with: the registers it may change and where it traces.
struct Decoding {
    InterfaceMode& ui;
    MidiRegisters& registers;

    SongEvent event(SongEventKind kind, uint8_t a, uint8_t b = 0) const {
        return {0, registers.runningChannel, uint8_t(kind), a, b};
    }
    uint8_t channel() const { return registers.runningChannel; }
};

constexpr SongEvent Nothing = {0, 0, NoEvent, 0, 0};

// The registered parameter selected on the current channel: controller 100 (its LSB) times
// 256 plus controller 101 (its MSB); -1 while a non-registered one is selected.
int registered_parameter(const Decoding& d) {
    if (d.registers.nonRegisteredMode) return -1;
    return d.registers.parameterRegister1[d.channel()] * 256 +
           d.registers.parameterRegister2[d.channel()];
}

// Registered parameters 1 (fine tuning) and 2 (coarse tuning).
constexpr int FineTuningParameter = 0x100;
constexpr int CoarseTuningParameter = 0x200;

// Controller 6 on the current channel.
SongEvent data_entry(const Decoding& d, uint8_t value) {
    uint8_t first = d.registers.parameterRegister1[d.channel()];
    uint8_t second = d.registers.parameterRegister2[d.channel()];
    d.registers.dataEntryMsb[d.channel()] = value;
    if (d.registers.nonRegisteredMode) {
        d.ui.message(EngineReport, 3, "(Data entry (MSB) for NRPN %02x,%02x: %ld)", first,
                     second, long(value));
        return Nothing;
    }
    int parameter = registered_parameter(d);
    if (parameter == 0) return d.event(PitchSensitivity, value);
    if (parameter == 0x7F7F) return d.event(PitchSensitivity, 2);
    // A new MSB starts the value afresh; an LSB may follow.
    if (parameter == FineTuningParameter) return d.event(FineTuning, value, 0);
    if (parameter == CoarseTuningParameter) return d.event(CoarseTuning, value);
    d.ui.message(EngineReport, 3, "(Data entry (MSB) for RPN %02x,%02x: %ld)", first, second,
                 long(value));
    return Nothing;
}

// The performance controllers (modulation, the sostenuto and soft pedals) and the data entry
// LSB of the fine tuning; nothing (after a trace) for every other controller.
SongEvent performance_controller(const Decoding& d, uint8_t number, uint8_t value) {
    switch (number) {
    case 1: return d.event(Modulation, value);
    case 38:
        if (registered_parameter(d) == FineTuningParameter)
            return d.event(FineTuning, d.registers.dataEntryMsb[d.channel()], value);
        break;
    case 66: return d.event(Sostenuto, value);
    case 67: return d.event(SoftPedal, value);
    default: break;
    }
    d.ui.message(EngineReport, 3, "(Control %d: %d)", number, value);
    return Nothing;
}

// An event for the controllers the engine acts on; nothing (after a trace) for the others.
SongEvent controller_event(const Decoding& d, uint8_t number, uint8_t value) {
    MidiRegisters& registers = d.registers;
    switch (number) {
    case 0: return d.event(BankSelect, value);
    case 6: return data_entry(d, value);
    case 7: return d.event(MainVolume, value);
    case 10: return d.event(Pan, value);
    case 11: return d.event(Expression, value);
    case 32:
        if (value == 0) return d.event(BankSelect, 0);
        d.ui.message(EngineReport, 3, "(Strange: tone bank change 0x20%02x)", value);
        return Nothing;
    case 64: return d.event(Sustain, value);
    case 91: return d.event(ReverbSend, value);
    case 93: return d.event(ChorusSend, value);
    case 98:
        registers.nonRegisteredMode = true;
        registers.parameterRegister2[d.channel()] = value;
        return Nothing;
    case 99:
        registers.nonRegisteredMode = true;
        registers.parameterRegister1[d.channel()] = value;
        return Nothing;
    case 100:
        registers.nonRegisteredMode = false;
        registers.parameterRegister1[d.channel()] = value;
        return Nothing;
    case 101:
        registers.nonRegisteredMode = false;
        registers.parameterRegister2[d.channel()] = value;
        return Nothing;
    case 120: return d.event(AllSoundsOff, value);
    case 121: return d.event(ResetControllers, value);
    case 123: return d.event(AllNotesOff, value);
    default: return performance_controller(d, number, value);
    }
}

// The system exclusive messages that reset the synth, without their 0xF0 and closing 0xF7.
// A byte matches where (byte AND mask) equals the pattern's: the device numbers are free (the
// mask 0; XG keeps its 0x1n form).
struct ResetMessage {
    uint8_t length;
    uint8_t bytes[9];
    uint8_t masks[9];
    SystemResetKind kind;
};
constexpr uint8_t All = 0xFF;
const ResetMessage ResetMessages[] = {
    // GM System On, and GM2's.
    {4, {0x7E, 0, 0x09, 0x01}, {All, 0, All, All}, ResetGeneralMidi},
    {4, {0x7E, 0, 0x09, 0x03}, {All, 0, All, All}, ResetGeneralMidi},
    // GS Reset (its checksum last).
    {9,
     {0x41, 0, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41},
     {All, 0, All, All, All, All, All, All, All},
     ResetGs},
    // XG System On.
    {7, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00}, {All, 0xF0, All, All, All, All, All}, ResetXg},
};

bool is_reset(const uint8_t* message, uint32_t length, const ResetMessage& reset) {
    if (length != reset.length) return false;
    for (uint32_t i = 0; i < length; ++i)
        if ((message[i] & reset.masks[i]) != reset.bytes[i]) return false;
    return true;
}

}  // namespace

SongEvent channel_message_event(InterfaceMode& ui, MidiRegisters& registers, uint8_t kind,
                                uint8_t first, uint8_t second) {
    Decoding d{ui, registers};
    switch (kind) {
    case 0: return d.event(NoteOff, first, second);
    case 1: return d.event(NoteOn, first, second);
    case 2: return d.event(KeyPressure, first, second);
    case 3: return controller_event(d, first, second);
    case 4: return d.event(ProgramChange, first);
    case 5: return d.event(ChannelPressure, first);
    case 6: return d.event(PitchWheel, first, second);
    default: return Nothing;
    }
}

SongEvent system_exclusive_event(const uint8_t* message, uint32_t length) {
    if (length > 0 && message[length - 1] == 0xF7) --length;
    // Universal real-time master volume: 7F, device, 04, 01, LSB, MSB.
    if (length == 6 && message[0] == 0x7F && message[2] == 0x04 && message[3] == 0x01)
        return {0, 0, MasterVolume, uint8_t(message[4] & 0x7F), uint8_t(message[5] & 0x7F)};
    for (const ResetMessage& reset : ResetMessages)
        if (is_reset(message, length, reset)) return {0, 0, SystemReset, reset.kind, 0};
    return Nothing;
}
