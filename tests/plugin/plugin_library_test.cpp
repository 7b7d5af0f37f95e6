// The plug-in library as a browser uses it: loaded with dlopen, its entry points, its function
// table and its instances, with a player window of this process receiving what it hands off.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plugin/host/modal_answers.h"
#include "plugin/plugin_api.h"
#include "tests/plugin/support/plugin_test_support.h"

namespace {

using Commands = std::vector<std::string>;

// Symbols resolved from one dlopen handle. A missing export leaves its pointer null for the test's
// ASSERT to catch.
struct Loaded {
    void* handle = nullptr;
    GetEntryPointsExport entryPoints = nullptr;
    InitializeExport initialize = nullptr;
    ShutdownExport shutdown = nullptr;
    GetMimeDescriptionExport mime = nullptr;
    GetValueExport value = nullptr;
};

// RTLD_NOW resolves every undefined symbol at load time, so a broken dependency fails here rather
// than at first call. RTLD_LOCAL keeps the library's symbols out of the global scope, as a browser
// loading plug-ins would want.
Loaded load() {
    Loaded library;
    library.handle = dlopen(PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library.handle, nullptr) << dlerror();
    // On failure all pointers stay null, so the caller's ASSERT stops the test instead of calling
    // through null.
    if (!library.handle) return library;
    library.entryPoints = reinterpret_cast<GetEntryPointsExport>(dlsym(library.handle, "NP_GetEntryPoints"));
    library.initialize = reinterpret_cast<InitializeExport>(dlsym(library.handle, "NP_Initialize"));
    library.shutdown = reinterpret_cast<ShutdownExport>(dlsym(library.handle, "NP_Shutdown"));
    library.mime = reinterpret_cast<GetMimeDescriptionExport>(dlsym(library.handle, "NP_GetMIMEDescription"));
    library.value = reinterpret_cast<GetValueExport>(dlsym(library.handle, "NP_GetValue"));
    return library;
}

// Live block count for the browser table's memAlloc/memFree. It is reset after initialisation, so
// it counts only what instances allocate and leave. Freeing null does not change it.
int allocations = 0;
void* countingAlloc(uint32_t size) {
    ++allocations;
    return std::malloc(size);
}
void countingFree(void* block) {
    if (block) --allocations;
    std::free(block);
}

// Zero-initialised, so every browser entry the tests do not set is null. The high byte of version
// is the major number and the low byte the minor (here major 0, minor 9), as the version cases
// below rely on.
BrowserFunctions browserTable() {
    BrowserFunctions table{};
    table.size = sizeof table;
    table.version = 0x0009;
    table.memAlloc = countingAlloc;
    table.memFree = countingFree;
    return table;
}

// Internal C++ functions, looked up by their mangled names, must not be visible. Only the C entry
// points are exported.
TEST(PluginEntryTest, ExportsOnlyTheEntryPointsAndDescribesWhatItHandles) {
    Loaded library = load();
    ASSERT_TRUE(library.entryPoints && library.initialize && library.shutdown && library.mime && library.value);
    EXPECT_EQ(dlsym(library.handle, "_Z18find_player_windowv"), nullptr);
    EXPECT_EQ(dlsym(library.handle, "_Z12new_instancePKcP12PluginHandletsPPcS4_P15PluginSavedData"), nullptr);

    // Three MIME types, each mapped to the extensions mid and midi, separated by semicolons.
    EXPECT_STREQ(library.mime(),
                 "audio/midi:mid,midi:KELVRAN;audio/x-midi:mid,midi:KELVRAN;audio/x-mid:mid,midi:KELVRAN");
    const char* text = nullptr;
    EXPECT_EQ(library.value(nullptr, PluginNameString, &text), PluginNoError);
    EXPECT_STREQ(text, "KELVRAN");
    EXPECT_EQ(library.value(nullptr, PluginDescriptionString, &text), PluginNoError);
    EXPECT_NE(std::strstr(text, "KELVRAN"), nullptr);
    // An unknown variable number is refused with the generic error, leaving text untouched.
    EXPECT_EQ(library.value(nullptr, static_cast<PluginVariable>(99), &text), PluginGenericError);
}

// The plug-in's table and the browser's table are each refused when null or smaller than their
// minimum size.
TEST(PluginEntryTest, EntryPointsCheckTheirTables) {
    Loaded library = load();
    ASSERT_TRUE(library.entryPoints);
    EXPECT_EQ(library.entryPoints(nullptr), PluginInvalidFunctionTable);

    PluginFunctions functions{};
    std::memset(&functions, 0, sizeof functions);
    // One byte below the minimum is refused before anything is written: version stays 0 and
    // newInstance stays null.
    functions.size = PluginFunctionsMinimumSize - 1;
    EXPECT_EQ(library.entryPoints(&functions), PluginInvalidFunctionTable);
    EXPECT_EQ(functions.version, 0);
    EXPECT_EQ(functions.newInstance, nullptr);

    functions.size = PluginFunctionsMinimumSize;
    // The test fills this slot so that the plug-in visibly clears it. A table left untouched here
    // would fail the null check after the call.
    functions.event = [](PluginHandle*, void*) -> int16_t { return 1; };  // set to none by the plug-in
    EXPECT_EQ(library.entryPoints(&functions), PluginNoError);
    EXPECT_EQ(functions.version, PluginApiVersion);
    for (void* slot : {reinterpret_cast<void*>(functions.newInstance), reinterpret_cast<void*>(functions.destroyInstance),
                       reinterpret_cast<void*>(functions.setWindow), reinterpret_cast<void*>(functions.newStream),
                       reinterpret_cast<void*>(functions.destroyStream), reinterpret_cast<void*>(functions.streamAsFile),
                       reinterpret_cast<void*>(functions.writeReady), reinterpret_cast<void*>(functions.write),
                       reinterpret_cast<void*>(functions.print)})
        EXPECT_NE(slot, nullptr);
    EXPECT_EQ(functions.event, nullptr);

    // Trace: 0x0100 has major 1 in its high byte and is refused as incompatible. 0x002F has major
    // 0 and a minor above the test's 0x0009, and is accepted. Size is checked against
    // BrowserFunctionsMinimumSize alone, so the minimum passes.
    struct Case {
        const char* what;
        uint16_t size, version;
        PluginError expected;
    } cases[] = {
        {"major version 1", sizeof(BrowserFunctions), 0x0100, PluginIncompatibleVersion},
        {"table too small", BrowserFunctionsMinimumSize - 1, 0x0009, PluginInvalidFunctionTable},
        {"smallest table", BrowserFunctionsMinimumSize, 0x0009, PluginNoError},
        {"minor version 0x2f", sizeof(BrowserFunctions), 0x002F, PluginNoError},
    };
    // A null browser table is refused before any case runs.
    EXPECT_EQ(library.initialize(nullptr), PluginInvalidFunctionTable);
    for (const Case& c : cases) {
        BrowserFunctions table = browserTable();
        table.size = c.size;
        table.version = c.version;
        EXPECT_EQ(library.initialize(&table), c.expected) << c.what;
        // Shutdown follows every case, failed or not, so each initialize starts from an
        // uninitialised library.
        library.shutdown();
    }
}

// A loaded and initialised plug-in, a player window of this process, and a page window.
class PluginInstanceTest : public ::testing::Test {
protected:
    // Order matters: the plug-in table is filled, then the browser table is given, then the
    // counter is reset. Only instance allocations are counted that way. downloads_ is derived from
    // XDG_CACHE_HOME as it is now, so a test that changes that variable later must compute its own
    // path.
    void SetUp() override {
        library_ = load();
        ASSERT_TRUE(library_.handle);
        functions_.size = sizeof functions_;
        ASSERT_EQ(library_.entryPoints(&functions_), PluginNoError);
        browser_ = browserTable();
        ASSERT_EQ(library_.initialize(&browser_), PluginNoError);
        allocations = 0;
        page_.resize(300, 100);
        downloads_ = std::string(std::getenv("XDG_CACHE_HOME")) + "/kelvran/downloads";
    }
    // Each saved block is freed once, through the counting free, because the set holds each
    // pointer only once. Shutdown is skipped when loading failed.
    void TearDown() override {
        // The saved data the instances left belong to the browser.
        for (PluginSavedData* saved : saved_) {
            countingFree(saved->buffer);
            countingFree(saved);
        }
        if (library_.shutdown) library_.shutdown();
    }

    // An embedded instance for audio/midi, with no arguments. saved is passed through unchanged so
    // a test can hand back earlier saved data.
    PluginHandle create(PluginSavedData* saved = nullptr) {
        PluginHandle instance{nullptr, nullptr};
        EXPECT_EQ(functions_.newInstance("audio/midi", &instance, InstanceEmbedded, 0, nullptr, nullptr, saved),
                  PluginNoError);
        return instance;
    }

    // The page widget's native window id goes in the pointer-sized window field. The size given is
    // 200 by 40 within the 300 by 100 page.
    void giveWindow(PluginHandle& instance) {
        window_.window = reinterpret_cast<void*>(static_cast<uintptr_t>(page_.winId()));
        window_.width = 200;
        window_.height = 40;
        ASSERT_EQ(functions_.setWindow(&instance, &window_), PluginNoError);
    }

    // Streams `bytes` from `url` and ends the stream with `reason`; new stream's result.
    PluginError stream(PluginHandle& instance, const char* url, const std::string& bytes,
                       StreamReason reason = StreamDone) {
        // The stream's end is the byte count. type starts as StreamNormal so the check below
        // proves the plug-in switched it to StreamAsFile.
        PluginStream stream{nullptr, nullptr, url, static_cast<uint32_t>(bytes.size()), 0, nullptr};
        uint16_t type = StreamNormal;
        PluginError opened = functions_.newStream(&instance, "audio/midi", &stream, 0, &type);
        EXPECT_EQ(type, StreamAsFile);
        // A refused stream is still destroyed with a network error before the refusal is returned,
        // so the plug-in sees the end of every stream it was offered.
        if (opened != PluginNoError) {
            functions_.destroyStream(&instance, &stream, StreamNetworkError);
            return opened;
        }
        EXPECT_EQ(functions_.writeReady(&instance, &stream), 0x0FFFFFFF);
        // Bytes arrive in 3-byte pieces at growing offsets. For example, "MThd-song" comes as
        // "MTh" at 0, "d-s" at 3 and "ong" at 6. Each write must report its whole piece taken.
        for (size_t offset = 0; offset < bytes.size(); offset += 3) {
            std::string piece = bytes.substr(offset, 3);
            EXPECT_EQ(functions_.write(&instance, &stream, static_cast<int32_t>(offset),
                                       static_cast<int32_t>(piece.size()), piece.data()),
                      static_cast<int32_t>(piece.size()));
        }
        EXPECT_EQ(functions_.destroyStream(&instance, &stream, reason), PluginNoError);
        // streamAsFile comes after the stream ended and without a file name, so the plug-in must
        // rely on the file it wrote itself.
        functions_.streamAsFile(&instance, &stream, nullptr);
        return opened;
    }

    // destroyInstance must clear pluginData. Saved data returned are kept for TearDown, and the
    // set ignores a pointer handed back a second time.
    PluginSavedData* destroy(PluginHandle& instance) {
        PluginSavedData* saved = nullptr;
        EXPECT_EQ(functions_.destroyInstance(&instance, &saved), PluginNoError);
        EXPECT_EQ(instance.pluginData, nullptr);
        if (saved) saved_.insert(saved);
        return saved;
    }

    Loaded library_;
    PluginFunctions functions_{};
    BrowserFunctions browser_{};
    QWidget page_;
    PluginWindow window_{};
    std::string downloads_;
    std::set<PluginSavedData*> saved_;
};

// The commands arrive in order: 412 with the stored file's path, then 400 to play. The downloads
// folder is created 0700 and, after storing, holds one entry.
TEST_F(PluginInstanceTest, FinishedDownloadIsStoredAndHandedToThePlayerWhichIsAskedToPlay) {
    RecordingPlayer player;
    PluginHandle instance = create();
    giveWindow(instance);
    // The panel's buttons come with the first stored download.
    auto playButtons = [&] { return page_.findChildren<QWidget*>(QStringLiteral("10001")).size(); };
    EXPECT_EQ(playButtons(), 0);
    EXPECT_EQ(stream(instance, "http://example.test/music/song.mid", "MThd-song"), PluginNoError);
    EXPECT_EQ(playButtons(), 1);
    ASSERT_TRUE(player.wait_for(2));
    EXPECT_EQ(player.commands(), (Commands{"412 " + downloads_ + "/song.mid", "400"}));
    EXPECT_EQ(read_file(downloads_ + "/song.mid"), "MThd-song");
    struct stat status;
    ASSERT_EQ(stat(downloads_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Only the stored file is there: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads_), {}), 1);

    // A shorter second download of the same name replaces the first whole.
    EXPECT_EQ(stream(instance, "http://example.test/other/song.mid", "short"), PluginNoError);
    // Five bytes replace nine with no tail of the old content left. The same name from another
    // path reuses the same file.
    EXPECT_EQ(read_file(downloads_ + "/song.mid"), "short");
    // wait_for counts all commands so far: two from the first download and two from this one.
    ASSERT_TRUE(player.wait_for(4));
    run_events(50);  // the earlier buttons go once their events have run
    // After the deferred deletions the panel has one play button again, not two.
    EXPECT_EQ(playButtons(), 1);
    destroy(instance);
    // Destroying the instance adds a fifth command, 413.
    ASSERT_TRUE(player.wait_for(5));
    EXPECT_EQ(player.commands().back(), "413");
}

// Both a user break and a network error remove the partial file, and no command reaches the player
// in 200 ms of events.
TEST_F(PluginInstanceTest, BrokenDownloadIsDeletedAndNothingIsHandedOff) {
    RecordingPlayer player;
    PluginHandle instance = create();
    giveWindow(instance);
    for (StreamReason reason : {StreamUserBreak, StreamNetworkError}) {
        EXPECT_EQ(stream(instance, "http://example.test/broken.mid", "MThd-partial", reason), PluginNoError);
        EXPECT_FALSE(std::filesystem::exists(downloads_ + "/broken.mid"));
    }
    run_events(200);
    EXPECT_TRUE(player.commands().empty());
    // The drop is used up by the stream's own play request: the next click plays.
    EXPECT_EQ(stream(instance, "http://example.test/good.mid", "MThd"), PluginNoError);
    ASSERT_TRUE(player.wait_for(2));
    EXPECT_EQ(player.commands(), (Commands{"412 " + downloads_ + "/good.mid", "400"}));
    destroy(instance);
}

// Each refused address is turned down by newStream with PluginInvalidInstance, and no file is
// stored.
TEST_F(PluginInstanceTest, AddressesWithoutASafeNameAreRefused) {
    RecordingPlayer player;
    PluginHandle instance = create();
    giveWindow(instance);
    std::vector<QString> seen;
    // Collects every message shown from here on, so the test can count them.
    ModalAnswers answers([&](const QString& line) { seen.push_back(line); }, true);
    // The last segment is judged once percent-decoded.
    const char* refused[] = {
        "http://example.test/music/",
        "http://example.test/music/.",
        "http://example.test/music/..",
        "http://example.test/.bashrc",
        "http://example.test/a\tb.mid",
        "http://example.test/a\x7f.mid",
        "http://example.test/a\xc2\x85.mid",  // C1 control NEL, as UTF-8
        "http://example.test/%2E%2E",
        "http://example.test/%2e%2Fetc%2Fpasswd",
        "http://example.test/..%2F..%2Fsong.mid",
        "http://example.test/a%0Ab.mid",
        "http://example.test/a%00b.mid",
        "http://example.test/a%C2%9Fb.mid",
        "http://example.test/music%2Fsong.mid",
    };
    // For example, "%2E%2E" decodes to "..", and "music%2Fsong.mid" decodes to a name containing
    // "/"; both are refused.
    for (const char* url : refused) EXPECT_EQ(stream(instance, url, "data"), PluginInvalidInstance) << url;
    // 256 bytes do not fit the instance's name field and are refused silently, like the unsafe
    // names.
    std::string longName = "http://example.test/" + std::string(256, 'n');
    EXPECT_EQ(stream(instance, longName.c_str(), "data"), PluginInvalidInstance);
    // A page's unsafe name is not the user's business: no message so far.
    EXPECT_TRUE(seen.empty());
    // At 255 bytes the name fits the instance's field, but not the player's path: refused
    // when the stream starts, with a message that says why, and nothing is stored.
    std::string fitting = "http://example.test/" + std::string(255, 'n');
    EXPECT_EQ(stream(instance, fitting.c_str(), "data"), PluginInvalidInstance);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].startsWith("message: KELVRAN Plugin Download Error | The download cannot be stored: " +
                                   QString::fromStdString(downloads_) + "/nnn"))
        << seen[0].toStdString();
    // The full path is the folder, a "/" and the 255-byte name. With a 40-character folder, the
    // message would say 296 characters.
    EXPECT_TRUE(seen[0].contains(QString::number(downloads_.size() + 256) + " characters")) << seen[0].toStdString();
    EXPECT_TRUE(seen[0].contains("at most 254")) << seen[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(downloads_ + "/" + std::string(255, 'n')));
    // An address without any "/" is a name of its own; escapes are decoded, a "%" that starts
    // none stays.
    struct Stored {
        // Each address paired with the exact file name expected in the downloads folder.
        const char* url;
        std::string name;
    } stored[] = {
        {"plain.mid", "plain.mid"},
        {"http://example.test/music/My%20Song.mid", "My Song.mid"},
        {"http://example.test/caf%C3%a9%25.mid", "caf\xc3\xa9%.mid"},
        {"http://example.test/100%zz%4.mid", "100%zz%4.mid"},
    };
    // Each stored download adds a 412/400 pair, so the four entries expect eight commands.
    Commands expected;
    for (const Stored& s : stored) {
        EXPECT_EQ(stream(instance, s.url, "data"), PluginNoError) << s.url;
        EXPECT_EQ(read_file(downloads_ + "/" + s.name), "data") << s.url;
        expected.insert(expected.end(), {"412 " + downloads_ + "/" + s.name, "400"});
    }
    ASSERT_TRUE(player.wait_for(expected.size()));
    EXPECT_EQ(player.commands(), expected);
    // Downloads that succeed show no message, so the only one is still the 255-byte refusal.
    EXPECT_EQ(seen.size(), 1u);
    // Nothing ever left the downloads folder.
    EXPECT_FALSE(std::filesystem::exists(std::string(std::getenv("XDG_CACHE_HOME")) + "/.bashrc"));
    destroy(instance);
}

// The folder exists with mode 0777 before the instance is made, so the plug-in finds it open to
// others at stream start.
TEST_F(PluginInstanceTest, DownloadsFolderOpenToOthersIsNotUsed) {
    RecordingPlayer player;
    std::filesystem::create_directories(downloads_);
    std::filesystem::permissions(downloads_, std::filesystem::perms(0777));
    PluginHandle instance = create();
    giveWindow(instance);
    std::vector<QString> seen;
    ModalAnswers answers([&](const QString& line) { seen.push_back(line); }, true);
    EXPECT_EQ(stream(instance, "http://example.test/song.mid", "MThd"), PluginInvalidInstance);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].startsWith("message: KELVRAN Plugin Download Error | The download cannot be stored: "))
        << seen[0].toStdString();
    EXPECT_TRUE(seen[0].contains("open to other users")) << seen[0].toStdString();
    // The file is not written, and after 200 ms of events no command has reached the player.
    EXPECT_FALSE(std::filesystem::exists(downloads_ + "/song.mid"));
    run_events(200);
    EXPECT_TRUE(player.commands().empty());
    destroy(instance);
}

// The cache folder is lengthened after SetUp, so downloads_ is stale here and the local downloads
// path is the one checked.
TEST_F(PluginInstanceTest, DownloadsFolderTooLongForThePlayerIsRefusedWhenTheStreamStarts) {
    RecordingPlayer player;
    std::string cache = std::string(std::getenv("XDG_CACHE_HOME")) + "/" + std::string(200, 'c');
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // Base, a "/", 200 c's and "/kelvran/downloads" exceed 243 characters whatever the base folder
    // is.
    std::string downloads = cache + "/kelvran/downloads";  // 244 characters or more
    ASSERT_GT(downloads.size(), 243u);
    PluginHandle instance = create();
    giveWindow(instance);
    std::vector<QString> seen;
    ModalAnswers answers([&](const QString& line) { seen.push_back(line); }, true);
    EXPECT_EQ(stream(instance, "http://example.test/song.mid", "MThd"), PluginInvalidInstance);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].toStdString(), "message: KELVRAN Plugin Download Error | The download cannot be stored: the folder " +
                                         downloads + " has " + std::to_string(downloads.size()) +
                                         " characters; the demon takes files only from folders of at most 243.");
    // The refusal comes before the folder is made, so none of the long path exists.
    EXPECT_FALSE(std::filesystem::exists(downloads));
    run_events(200);
    EXPECT_TRUE(player.commands().empty());
    destroy(instance);
}

// Without a window the instance sends nothing when destroyed, yet it still leaves saved data.
TEST_F(PluginInstanceTest, InstanceWithoutAWindowPostsNothingWhenDestroyedAndLeavesSavedData) {
    RecordingPlayer player;
    PluginHandle instance = create();
    PluginSavedData* saved = destroy(instance);
    ASSERT_NE(saved, nullptr);
    // The length counts the terminating zero that EXPECT_STREQ reads up to.
    EXPECT_EQ(saved->length, 24);
    EXPECT_STREQ(static_cast<const char*>(saved->buffer), "iUyiwiLtzdmirzCzllHgqeu");
    run_events(200);
    EXPECT_TRUE(player.commands().empty());

    // Saved data given at creation is handed back as it was.
    PluginHandle second = create(saved);
    // Given back at creation, the same pointer is returned unchanged on destroy; the set keeps it
    // from being freed twice.
    EXPECT_EQ(destroy(second), saved);
    // The instance records went back to the browser; the saved data stay with it.
    EXPECT_EQ(allocations, 2);
}

// With pluginData null, every entry that reports a result gives PluginInvalidInstance.
// destroyInstance still succeeds even with no place for saved data, and streamAsFile and print
// must simply return.
TEST_F(PluginInstanceTest, EntriesWithoutAnInstanceReportIt) {
    PluginHandle none{nullptr, nullptr};
    PluginStream stream{nullptr, nullptr, "http://example.test/a.mid", 0, 0, nullptr};
    uint16_t type = 0;
    EXPECT_EQ(functions_.setWindow(&none, &window_), PluginInvalidInstance);
    EXPECT_EQ(functions_.newStream(&none, "audio/midi", &stream, 0, &type), PluginInvalidInstance);
    EXPECT_EQ(functions_.destroyStream(&none, &stream, StreamDone), PluginInvalidInstance);
    EXPECT_EQ(functions_.writeReady(&none, &stream), PluginInvalidInstance);
    EXPECT_EQ(functions_.write(&none, &stream, 0, 1, const_cast<char*>("x")), PluginInvalidInstance);
    EXPECT_EQ(functions_.destroyInstance(&none, nullptr), PluginNoError);
    functions_.streamAsFile(&none, &stream, nullptr);
    PluginPrint print{};
    functions_.print(&none, &print);

    // Running, so creating this instance finds a player to use.
    RecordingPlayer player;
    PluginHandle instance = create();
    print.mode = InstanceFullPage;
    print.print.fullPrint.pluginPrinted = 1;
    functions_.print(&instance, &print);
    // For a full-page print the plug-in clears pluginPrinted, declining to print the page itself.
    EXPECT_EQ(print.print.fullPrint.pluginPrinted, 0);
    destroy(instance);
}

}  // namespace
