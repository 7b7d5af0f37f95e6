// The instruments one song plays: a copy of its synth's table as the table was when the song
// took it, holding a reference to each instrument in it. The synth may load and let go of
// instruments for its other songs meanwhile; the song sees none of it, and what it plays stays
// until the view ends.
#pragma once

#include "engine/instruments/instrument_table.h"
#include "engine/instruments/synth.h"

class InstrumentView {
public:
    InstrumentView() = default;
    // Copies the synth's table (under its instruments lock) and takes a reference to each of
    // its instruments. Memory runs out only with a plain bad_alloc.
    explicit InstrumentView(Synth& synth);
    ~InstrumentView();
    InstrumentView(const InstrumentView&) = delete;
    InstrumentView& operator=(const InstrumentView&) = delete;

    const InstrumentTable& table() const { return table_; }

private:
    void letGo();  // drops every reference and the copies of the banks

    InstrumentTable table_;
};
