// npkelvra-host: plays a web browser's part for the plug-in library, so that a person can try
// it and tests can drive it. It loads the library, calls its entry points in a browser's
// order, creates instances, gives them windows, streams local files or http:// addresses into
// them in pieces and ends each stream with a chosen reason.
//
//   npkelvra-host [--plugin LIBRARY] [--chunk BYTES] [SOURCE]
//       One instance in a window; SOURCE (when given) is streamed into it. The host stays
//       until its window is closed.
//   npkelvra-host [--plugin LIBRARY] --script FILE      ("-": standard input)
//       Runs the commands of FILE, one per line:
//         new [embedded|full] [saved]   create an instance (with the last saved data)
//         window [WIDTH HEIGHT]         give the current instance a window (or a new size)
//         window other | window none    another window, or none
//         stream SOURCE [reason=N] [after=BYTES] [chunk=BYTES]
//         click|press|move|release BUTTON   BUTTON: play, stop, pause; move also takes "out"
//         space BUTTON | space-down BUTTON | space-up BUTTON
//         disable BUTTON | rightclick
//         answer ok | answer cancel | answer enter TEXT   (for the next box or dialog)
//         wait MS | destroy | quit
//       Boxes and dialogs without a queued answer are cancelled.
// What happens is reported on standard output, one line per event.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "plugin/host/http_source.h"
#include "plugin/host/modal_answers.h"
#include "plugin/plugin_api.h"

namespace {

// Passed to the library in the browser table's version field at initialization.
constexpr uint16_t browserVersion = 0x0009;  // 0.9
// The only type the host uses: for every instance, every stream and the single "type" attribute.
const char* const midiType = "audio/midi";

// Flushes after each line so a test reading standard output through a pipe sees every event as it
// happens.
void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// These become the table's memAlloc and memFree; freeSaved releases saved data and its buffer with
// browserFree.
void* browserAlloc(uint32_t size) { return std::malloc(size); }
void browserFree(void* block) { std::free(block); }

// Filled by loadLibrary: the dlopen handle, the function table the entry-points export fills, the
// table passed to initialize, and the shutdown export that main calls last.
struct Library {
    void* handle = nullptr;
    PluginFunctions functions{};
    BrowserFunctions browser{};
    ShutdownExport shutdown = nullptr;
};

// Instances live behind unique_ptr so the address stored in handle.browserData stays fixed while
// the vector grows.
struct Instance {
    PluginHandle handle{nullptr, nullptr};
    QWidget* window = nullptr;
    PluginWindow description{};
    // Set only when newInstance succeeds and cleared by destroy; commands and the Host destructor
    // skip instances that are not alive.
    bool alive = false;
};

class Host {
public:
    Host(Library& library, size_t chunk) : library_(library), chunk_(chunk) {
        page_.setWindowTitle(QStringLiteral("npkelvra-host"));
        page_.resize(420, 320);
        page_.show();
    }

    // Destroying the live instances may replace lastSaved_ with their saved data, which is then
    // freed.
    ~Host() {
        for (auto& instance : instances_)
            if (instance->alive) destroy(*instance);
        freeSaved(lastSaved_);
    }

    QWidget& page() { return page_; }

    // The newest instance, even one whose creation failed; callers check alive.
    Instance* current() { return instances_.empty() ? nullptr : instances_.back().get(); }

    void create(uint16_t mode, bool withSaved) {
        auto instance = std::make_unique<Instance>();
        instance->handle.browserData = instance.get();
        // The saved block goes to the new instance and lastSaved_ is cleared, so the host no
        // longer frees it; a second "new saved" passes null.
        PluginSavedData* saved = withSaved ? lastSaved_ : nullptr;
        if (withSaved) lastSaved_ = nullptr;
        // const_cast only fits the string literals to newInstance's char* arrays.
        char* names[] = {const_cast<char*>("type")};
        char* values[] = {const_cast<char*>(midiType)};
        PluginError result =
            library_.functions.newInstance(midiType, &instance->handle, mode, 1, names, values, saved);
        report("new: " + std::to_string(result));
        // A failed instance is still kept, so current() returns it and later commands report "no
        // instance".
        instance->alive = result == PluginNoError;
        instances_.push_back(std::move(instance));
    }

    void giveWindow(Instance& instance, const std::string& which, int width, int height) {
        // "none" only clears the handle given to setWindow; the widget stays, and a later "window"
        // without "other" just resizes it while the handle stays null.
        if (which == "none") {
            instance.description.window = nullptr;
        } else if (!instance.window || which == "other") {
            auto* window = new QWidget(&page_);
            window->setAttribute(Qt::WA_NativeWindow);
            // Windows are placed 60 pixels apart by instance count: with three instances the new
            // one is at y = 10 + 60*2 = 130.
            window->setGeometry(10, 10 + 60 * static_cast<int>(instances_.size() - 1), width, height);
            window->show();
            instance.window = window;
            // WA_NativeWindow gives the widget its own window system id, which the library
            // receives as the window handle.
            instance.description.window = reinterpret_cast<void*>(static_cast<uintptr_t>(window->winId()));
        }
        if (instance.window) instance.window->resize(width, height);
        // The description always has x = 10, y = 10 and type 1 whatever the widget's position;
        // only the size follows the command.
        instance.description.x = 10;
        instance.description.y = 10;
        instance.description.width = static_cast<uint32_t>(width);
        instance.description.height = static_cast<uint32_t>(height);
        instance.description.type = 1;
        report("window: " + std::to_string(library_.functions.setWindow(&instance.handle, &instance.description)));
    }

    void stream(Instance& instance, const std::string& source, StreamReason reason, long after,
                size_t chunk) {
        std::string error;
        std::unique_ptr<StreamSource> input = open_stream_source(source, &error);
        if (!input) {
            report("stream: " + error);
            return;
        }
        std::string url = input->url();
        // The stream record carries the source's address and announced length, which is 0 when
        // unknown.
        PluginStream stream{nullptr, this, url.c_str(), input->length(), 0, nullptr};
        // The library may change type through the pointer; StreamAsFile decides below whether
        // streamAsFile is called.
        uint16_t type = StreamNormal;
        PluginError opened = library_.functions.newStream(&instance.handle, midiType, &stream, 0, &type);
        if (opened != PluginNoError) {
            report("stream " + url + ": new " + std::to_string(opened));
            return;
        }
        // chunk=0 from a script means the --chunk size given to the host.
        std::vector<char> buffer(chunk == 0 ? chunk_ : chunk);
        long offset = 0;
        for (;;) {
            int32_t ready = library_.functions.writeReady(&instance.handle, &stream);
            // A piece is at most the buffer size and what writeReady allows; a ready of 0 or less
            // still asks for one byte. Buffer 4096 with ready 1000 reads up to 1000.
            size_t want = std::min(buffer.size(), static_cast<size_t>(std::max<int32_t>(ready, 1)));
            // after= cuts the stream: with after=3000 and chunk 4096, the first piece is 3000
            // bytes, then want becomes 0 and the loop ends.
            if (after >= 0) want = std::min(want, static_cast<size_t>(after - offset));
            if (want == 0) break;
            long got = input->read(buffer.data(), want);
            // A failed read or a negative write result ends the stream with StreamNetworkError,
            // whatever reason the command asked for.
            if (got < 0) {
                reason = StreamNetworkError;
                break;
            }
            if (got == 0) break;
            // Only a negative result counts as failure; the whole piece is added to offset.
            int32_t taken = library_.functions.write(&instance.handle, &stream, static_cast<int32_t>(offset),
                                                     static_cast<int32_t>(got), buffer.data());
            if (taken < 0) {
                reason = StreamNetworkError;
                break;
            }
            offset += got;
        }
        // Content-Length 10000 with only 6000 bytes read turns the reason into StreamNetworkError;
        // a cut made by after= is never treated this way.
        if (after < 0 && input->length() != 0 && offset < static_cast<long>(input->length()))
            reason = StreamNetworkError;  // the connection ended early
        PluginError ended = library_.functions.destroyStream(&instance.handle, &stream, reason);
        // streamAsFile comes after destroyStream, with a null path, and only when the library
        // asked for the file form and the stream ended with StreamDone.
        if (type == StreamAsFile && reason == StreamDone)
            library_.functions.streamAsFile(&instance.handle, &stream, nullptr);
        report("stream " + url + ": new 0, wrote " + std::to_string(offset) + ", reason " +
               std::to_string(reason) + ", destroy " + std::to_string(ended));
    }

    void destroy(Instance& instance) {
        PluginSavedData* saved = nullptr;
        // The library may return saved data through the pointer; otherwise it stays null.
        PluginError result = library_.functions.destroyInstance(&instance.handle, &saved);
        instance.alive = false;
        std::string text = "destroy: " + std::to_string(result);
        if (saved) {
            text += " saved " + std::to_string(saved->length);
            // The saved bytes are printed up to the first zero byte or the length, whichever comes
            // first.
            if (saved->buffer && saved->length > 0)
                text += " " + std::string(static_cast<const char*>(saved->buffer),
                                          strnlen(static_cast<const char*>(saved->buffer),
                                                  static_cast<size_t>(saved->length)));
            // Only the newest saved data is kept; the older block is freed before it is replaced.
            freeSaved(lastSaved_);
            lastSaved_ = saved;
        }
        report(text);
        // The widget is deleted only after destroyInstance has returned.
        delete instance.window;
        instance.window = nullptr;
    }

private:
    static void freeSaved(PluginSavedData* saved) {
        if (!saved) return;
        browserFree(saved->buffer);
        browserFree(saved);
    }

    Library& library_;
    size_t chunk_;
    QWidget page_;
    std::vector<std::unique_ptr<Instance>> instances_;
    PluginSavedData* lastSaved_ = nullptr;
};

// Buttons are found by object name inside the instance's window; unknown names, or an instance
// without a window, give null.
QWidget* findButton(Instance& instance, const std::string& name) {
    static const std::pair<const char*, const char*> names[] = {
        {"play", "10001"}, {"stop", "10004"}, {"pause", "10007"}};
    if (!instance.window) return nullptr;
    for (const auto& [word, text] : names) {
        if (name != word) continue;
        // The newest set of buttons is the one on top.
        QList<QWidget*> found = instance.window->findChildren<QWidget*>(QString::fromLatin1(text));
        return found.isEmpty() ? nullptr : found.last();
    }
    return nullptr;
}

// A release carries no held buttons; a move reports the left button held and no changing button,
// as in a drag; a press carries the button as both.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    if (type == QEvent::MouseMove) held = Qt::LeftButton;
    // The point is given in the target's coordinates and mapped to global coordinates for the
    // screen position.
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), QPointF(target->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void sendSpace(QWidget* target, QEvent::Type type) {
    // sendEvent delivers straight to the widget, so the key reaches the button without it having
    // focus.
    QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &event);
}

// Lets the panel run what its buttons posted.
void settle() { QApplication::processEvents(QEventLoop::AllEvents, 50); }

// One script line; false at "quit".
bool runLine(Host& host, ModalAnswers& answers, const std::string& line, QWidget*& pressedButton) {
    // Splits on spaces and skips runs of them: "stream   a.mid" gives the words "stream" and
    // "a.mid".
    std::vector<std::string> words;
    for (size_t start = line.find_first_not_of(' '); start != std::string::npos;) {
        size_t end = line.find(' ', start);
        words.push_back(line.substr(start, end - start));
        start = end == std::string::npos ? end : line.find_first_not_of(' ', end);
    }
    // Blank lines, and lines whose first word starts with #, are ignored.
    if (words.empty() || words[0][0] == '#') return true;
    const std::string& command = words[0];
    Instance* instance = host.current();
    // Only the newest instance is ever addressed; the command is refused when it is missing or
    // destroyed.
    auto needInstance = [&]() {
        if (!instance || !instance->alive) report(command + ": no instance");
        return instance && instance->alive;
    };
    if (command == "quit") return false;
    if (command == "new") {
        uint16_t mode = InstanceEmbedded;
        bool saved = false;
        for (size_t i = 1; i < words.size(); ++i) {
            if (words[i] == "full") mode = InstanceFullPage;
            if (words[i] == "saved") saved = true;
        }
        host.create(mode, saved);
    } else if (command == "window") {
        if (!needInstance()) return true;
        // A first word starting with a digit is the width; otherwise it names the window, and the
        // size follows. The size defaults to 200x40, so "window other 300" gives 300x40.
        std::string which = words.size() > 1 && !std::isdigit(static_cast<unsigned char>(words[1][0])) ? words[1] : "";
        size_t sizeAt = which.empty() ? 1 : 2;
        int width = words.size() > sizeAt ? std::atoi(words[sizeAt].c_str()) : 200;
        int height = words.size() > sizeAt + 1 ? std::atoi(words[sizeAt + 1].c_str()) : 40;
        host.giveWindow(*instance, which, width, height);
    } else if (command == "stream") {
        if (!needInstance() || words.size() < 2) return true;
        StreamReason reason = StreamDone;
        long after = -1;
        size_t chunk = 0;
        for (size_t i = 2; i < words.size(); ++i) {
            // Options after the source match by prefix in any order, and a later one of the same
            // kind wins.
            if (words[i].rfind("reason=", 0) == 0) reason = static_cast<StreamReason>(std::atoi(words[i].c_str() + 7));
            if (words[i].rfind("after=", 0) == 0) after = std::atol(words[i].c_str() + 6);
            if (words[i].rfind("chunk=", 0) == 0) chunk = static_cast<size_t>(std::atol(words[i].c_str() + 6));
        }
        host.stream(*instance, words[1], reason, after, chunk);
    } else if (command == "destroy") {
        if (needInstance()) host.destroy(*instance);
    } else if (command == "answer") {
        // Everything after "answer " is queued as it is, so "answer enter a b" keeps "enter a b"
        // with its spaces.
        answers.queue(QString::fromStdString(line.substr(line.find("answer") + 7)));
    } else if (command == "wait") {
        QElapsedTimer timer;
        timer.start();
        // Events keep running during the wait so timers, plug-in work and the modal watcher go on;
        // the default wait is 100 ms.
        int ms = words.size() > 1 ? std::atoi(words[1].c_str()) : 100;
        while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    } else if (command == "rightclick") {
        if (!needInstance() || !instance->window) return true;
        // A right click goes to a child named "panel" when there is one, otherwise to the window
        // itself, at (150, 30).
        QWidget* panel = instance->window->findChild<QWidget*>(QStringLiteral("panel"));
        QWidget* target = panel ? panel : instance->window;
        sendMouse(target, QEvent::MouseButtonPress, Qt::RightButton, QPoint(150, 30));
        sendMouse(target, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(150, 30));
    } else if (command == "release" || (command == "move" && pressedButton)) {
        // The pointer stays with the button it was pressed on, wherever it moves.
        static bool outside = false;
        // outside is static so that a "move out" carries over to the following release; each
        // release resets it.
        if (!pressedButton) {
            report(command + ": no button is pressed");
            return true;
        }
        if (command == "move") {
            outside = words.size() > 1 && words[1] == "out";
            // "move out" puts the pointer at (60, 10) and any other move at (10, 10); the release
            // comes at the last such point, so press, move out, release lets go away from it.
            sendMouse(pressedButton, QEvent::MouseMove, Qt::LeftButton, outside ? QPoint(60, 10) : QPoint(10, 10));
        } else {
            sendMouse(pressedButton, QEvent::MouseButtonRelease, Qt::LeftButton,
                      outside ? QPoint(60, 10) : QPoint(10, 10));
            // Clearing pressedButton makes the next "move" take the form that names a button.
            pressedButton = nullptr;
            outside = false;
        }
        settle();
    } else if (words.size() >= 2) {
        if (!needInstance()) return true;
        QWidget* button = findButton(*instance, words[1]);
        if (!button) {
            report(command + ": no button " + words[1]);
            return true;
        }
        // Each event is sent straight to the button; settle then runs what the buttons posted.
        if (command == "click") {
            sendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10));
            sendMouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(10, 10));
        } else if (command == "press") {
            sendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10));
            // The pressed button is remembered across lines so a later "move" and "release" go to
            // it.
            pressedButton = button;
        } else if (command == "move") {
            sendMouse(button, QEvent::MouseMove, Qt::LeftButton, QPoint(10, 10));
        } else if (command == "space") {
            sendSpace(button, QEvent::KeyPress);
            sendSpace(button, QEvent::KeyRelease);
        } else if (command == "space-down") {
            sendSpace(button, QEvent::KeyPress);
        } else if (command == "space-up") {
            sendSpace(button, QEvent::KeyRelease);
        } else if (command == "disable") {
            // Only the widget is disabled, so later commands show how a disabled button takes
            // input.
            button->setEnabled(false);
        } else {
            report("unknown command: " + line);
        }
        settle();
    } else {
        report("unknown command: " + line);
    }
    return true;
}

std::string defaultPlugin() {
    // Candidates are looked up relative to the host's own executable.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // Installed, or in the build tree.
    for (const char* relative : {INSTALLED_PLUGIN_RELATIVE, "../lib/libnpkelvra.so"}) {
        std::filesystem::path candidate = (self / relative).lexically_normal();
        if (std::filesystem::exists(candidate)) return candidate.string();
    }
    // The bare name leaves the search to dlopen's usual library paths.
    return "libnpkelvra.so";
}

bool loadLibrary(const std::string& path, Library& library) {
    // RTLD_NOW resolves every symbol at load, so unresolved symbols fail here with dlerror's text.
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        std::fprintf(stderr, "npkelvra-host: %s\n", dlerror());
        return false;
    }
    auto mime = reinterpret_cast<GetMimeDescriptionExport>(dlsym(library.handle, "NP_GetMIMEDescription"));
    auto value = reinterpret_cast<GetValueExport>(dlsym(library.handle, "NP_GetValue"));
    auto entryPoints = reinterpret_cast<GetEntryPointsExport>(dlsym(library.handle, "NP_GetEntryPoints"));
    auto initialize = reinterpret_cast<InitializeExport>(dlsym(library.handle, "NP_Initialize"));
    library.shutdown = reinterpret_cast<ShutdownExport>(dlsym(library.handle, "NP_Shutdown"));
    // The MIME and value exports are optional and only reported; entry points, initialize and
    // shutdown are required.
    if (!entryPoints || !initialize || !library.shutdown) {
        std::fprintf(stderr, "npkelvra-host: %s is not a plug-in library\n", path.c_str());
        return false;
    }
    // What a browser learns when it looks through its plug-ins, then what it does to use one.
    if (mime) report(std::string("mime: ") + mime());
    const char* text = nullptr;
    if (value && value(nullptr, PluginNameString, &text) == PluginNoError) report(std::string("name: ") + text);
    if (value && value(nullptr, PluginDescriptionString, &text) == PluginNoError)
        report(std::string("description: ") + text);
    // The function table is filled first, then initialize gets the browser table; each size field
    // is set to the host's own sizeof.
    library.functions.size = sizeof(PluginFunctions);
    report("NP_GetEntryPoints: " + std::to_string(entryPoints(&library.functions)));
    library.browser.size = sizeof(BrowserFunctions);
    library.browser.version = browserVersion;
    library.browser.memAlloc = browserAlloc;
    library.browser.memFree = browserFree;
    PluginError initialized = initialize(&library.browser);
    report("NP_Initialize: " + std::to_string(initialized));
    // Only initialize's result decides whether main goes on; the entry-points result is only
    // reported.
    return initialized == PluginNoError;
}

void printUsage(FILE* stream) {
    std::fprintf(stream,
                 "Usage: npkelvra-host [--plugin LIBRARY] [--chunk BYTES] [SOURCE]\n"
                 "       npkelvra-host [--plugin LIBRARY] [--chunk BYTES] --script FILE\n"
                 "Loads the KELVRAN plug-in as a web browser does and streams SOURCE (a file or an\n"
                 "http:// address) into an instance of it; a script drives it step by step.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Help is checked before QApplication is built, so it is printed even where Qt could not
    // start.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(stdout);
            return 0;
        }
    }
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(true);
    std::string plugin = defaultPlugin();
    std::string script;
    std::string source;
    size_t chunk = 4096;
    // QApplication::arguments() no longer holds the options Qt itself consumed, so only the host's
    // own remain.
    QStringList arguments = QApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i].toStdString();
        bool hasValue = i + 1 < arguments.size();
        if (argument == "--plugin" && hasValue) {
            plugin = arguments[++i].toStdString();
        } else if (argument == "--script" && hasValue) {
            script = arguments[++i].toStdString();
        } else if (argument == "--chunk" && hasValue) {
            // A chunk below 1, or one that is not a number, becomes 1.
            chunk = static_cast<size_t>(std::max(1L, std::atol(arguments[++i].toStdString().c_str())));
        } else if (argument.rfind("--", 0) != 0 && source.empty()) {
            source = argument;
        } else {
            printUsage(stderr);
            return 2;
        }
    }

    Library library;
    if (!loadLibrary(plugin, library)) return 1;
    int status = 0;
    {
        // Host and answers live in this block so instances are destroyed and windows gone before
        // shutdown below.
        Host host(library, chunk);
        // Unanswered dialogs are cancelled only in script mode; without a script they wait for the
        // user.
        ModalAnswers answers([](const QString& line) { report(line.toStdString()); }, !script.empty());
        if (script.empty()) {
            host.create(InstanceEmbedded, false);
            // Without a live instance the event loop is skipped and the host shuts down at once.
            if (host.current()->alive) {
                host.giveWindow(*host.current(), "", 200, 40);
                // The whole source is streamed before the event loop starts.
                if (!source.empty()) host.stream(*host.current(), source, StreamDone, -1, 0);
                application.exec();
            }
        } else {
            QFile file;
            // "-" reads the script from standard input through the same QFile.
            bool opened = script == "-" ? file.open(stdin, QIODevice::ReadOnly)
                                        : (file.setFileName(QString::fromStdString(script)),
                                           file.open(QIODevice::ReadOnly));
            if (!opened) {
                std::fprintf(stderr, "npkelvra-host: cannot read %s\n", script.c_str());
                status = 1;
            } else {
                QWidget* pressedButton = nullptr;
                while (!file.atEnd()) {
                    // Trimming drops indentation and a trailing CR.
                    std::string line = file.readLine().trimmed().toStdString();
                    // "quit" stops reading; reaching the end of the script ends it the same way,
                    // and the event loop is never entered.
                    if (!runLine(host, answers, line, pressedButton)) break;
                }
            }
        }
    }
    // The shutdown result is only reported; the exit status reflects only whether the script could
    // be read.
    report("NP_Shutdown: " + std::to_string(library.shutdown()));
    // The library stays loaded: widgets it made may still have events queued in the host.
    return status;
}
