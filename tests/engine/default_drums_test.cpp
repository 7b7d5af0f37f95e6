// The default instrument set (config/kelvran.cfg over Debian's freepats patches) plays its
// drums at the pitch they were recorded at: the bass drums and the low floor tom have their
// body where a listener hears it, not in a rumble an octave or two below.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/capture_interface.h"
#include "tests/support/engine_call.h"
#include "tests/support/midi_file_builder.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t Rate = 44100;
constexpr size_t Points = 65536;  // the first 1.49 s after the stroke, 0.67 Hz apart

// Energy per frequency of `values`, zero-padded to Points: entry k is |X(k)|^2 for
// k * Rate / Points hertz, k below Points / 2 (a plain radix-2 transform).
std::vector<double> powerSpectrum(const std::vector<int16_t>& values) {
    std::vector<std::complex<double>> x(Points);
    for (size_t i = 0; i < std::min(values.size(), Points); ++i) x[i] = values[i];
    for (size_t i = 1, j = 0; i < Points; ++i) {
        size_t bit = Points >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t length = 2; length <= Points; length <<= 1) {
        std::complex<double> turn = std::polar(1.0, -2 * M_PI / double(length));
        for (size_t start = 0; start < Points; start += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k, w *= turn) {
                std::complex<double> even = x[start + k], odd = w * x[start + k + length / 2];
                x[start + k] = even + odd;
                x[start + k + length / 2] = even - odd;
            }
        }
    }
    std::vector<double> power(Points / 2);
    for (size_t k = 0; k < Points / 2; ++k) power[k] = std::norm(x[k]);
    return power;
}

double hertzOf(size_t bin) { return double(bin) * Rate / Points; }

}  // namespace

TEST(DefaultDrums, BassDrumsAndLowTomSoundAtTheirRecordedPitch) {
    const std::string configuration = KELVRAN_SOURCE_CONFIG_DIR "/kelvran.cfg";
    if (!std::filesystem::exists("/usr/share/midi/freepats/Drum_000/035_Kick_1.pat"))
        GTEST_SKIP() << "the freepats patches are not installed";
    TempDir dir;
    dir.write("kelvran.cfg", "source " + configuration + "\n");
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    for (int note : {35, 36, 41}) {
        MidiTrack track;
        track.noteOn(0, 9, note, 127).noteOff(1920, 9, note).endOfTrack();
        ASSERT_TRUE(MidiFileBuilder(0, 1, 480).track(track).write(dir.file("drum.mid")));
        CaptureInterface capture(1);
        EngineCall call = call_engine_main(
            {"veltrona", "-Or1sM", "-o", dir.file("drum.raw"), dir.file("drum.mid")});
        ASSERT_EQ(call.status, 0) << call.err;
        std::string bytes = read_file(dir.file("drum.raw"));
        std::vector<int16_t> values(bytes.size() / 2);
        std::copy_n(bytes.data(), values.size() * 2, reinterpret_cast<char*>(values.data()));

        std::vector<double> power = powerSpectrum(values);
        size_t strongest = std::max_element(power.begin() + 1, power.end()) - power.begin();
        double total = 0, low = 0;
        for (size_t k = 0; k < power.size(); ++k) {
            total += power[k];
            if (hertzOf(k) < 30) low += power[k];
        }
        ASSERT_GT(total, 0) << "note " << note << " is silent";
        EXPECT_GT(hertzOf(strongest), 40) << "note " << note;
        EXPECT_LT(low / total, 0.10) << "note " << note;
    }
}
