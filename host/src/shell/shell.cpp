#include "shell/shell.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>
#include <signin/http.h>
#include <webkit2/webkit2.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "chrome/titlebar_commands.h"
#include "convert/convert_check.h"
#include "desktop/settings_store.h"
#include "desktop/watch_commands.h"
#include "import/early_import.h"
#include "lib/answer_pieces.h"
#include "lib/call_text.h"
#include "lib/config.h"
#include "lib/dispatch.h"
#include "lib/uploads.h"
#include "lib/window_fit.h"
#include "lifecycle/dialog_rules.h"
#include "lifecycle/path_text.h"
#include "recent/recent_store.h"
#include "recovery/recovery_locks.h"
#include "shell/caption.h"
#include "shell/desktop_scheme_watch.h"
#include "shell/load_order.h"
#include "shell/painting.h"
#include "shell/script_tiers.h"
#include "xlsx_import/import_workbook.h"

namespace host {

namespace {

// With QIROSHEET_START_STEPS set, the start's steps go to standard error with
// the wall clock in microseconds, so a benchmark can share the start out:
// main, toolkit, web-view, page-request (the page's first file asked for),
// page-scripts (its first call), page-ready (its job asked for) and import.
void start_step(const char* name) {
    static const bool wanted = std::getenv("QIROSHEET_START_STEPS") != nullptr;
    if (!wanted) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "start-step %s %lld\n", name,
                 static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
}

// The first call of the page and its first import, each once.
void note_call_step(std::string_view name) {
    static bool first_call = true, first_import = false;
    if (first_call) start_step("page-scripts"), first_call = false;
    if (!first_import && (name == "convert_job")) start_step("page-ready");
    if (!first_import && name.starts_with("import_")) start_step("import"), first_import = true;
}

constexpr char kScheme[] = "qiro";
constexpr char kOrigin[] = "qiro://app/";
constexpr int kOffscreen = -30000;

// Runs on the main loop, later, from any thread.
class MainLoopRuntime : public Runtime {
public:
    MainLoopRuntime() : pool_(4), serial_(1) {}
    void on_main(std::function<void()> task) override {
        auto* boxed = new std::function<void()>(std::move(task));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer p) -> gboolean {
                (*static_cast<std::function<void()>*>(p))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    }
    void blocking(std::function<void()> task) override { pool_.post(std::move(task)); }
    void serial(std::function<void()> task) override { serial_.post(std::move(task)); }

private:
    WorkerPool pool_;
    WorkerPool serial_;
};

struct Program;

class ShellApp : public App {
public:
    explicit ShellApp(Program* p) : program_(p) {}
    void emit(std::string_view event, const Json& payload) override;
    void exit_process(int status) override {
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    void* native_window() override;
    std::string shell_version() const override {
        return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
               std::to_string(webkit_get_micro_version());
    }
    CaptionFacts caption_facts(bool icons) override;
    void show_file_dialog(const FileDialog& dialog, std::function<void(DialogOutcome)> done) override;

private:
    Program* program_;
};

struct Program {
    ShellConfig config;
    bool automation = false;
    MainLoopRuntime runtime;
    ShellApp app{this};
    ConvertState convert;
    Allowed allowed;
    Held held;
    std::unique_ptr<WatchState> watch;  // made by the setup hook
    AnswerPieces pieces;
    Uploads uploads;  // the texts the page sent ahead, until a command names them
    ExtraHandler extra;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool offscreen = false;  // a hidden conversion's window
    bool converting = false;  // started with a conversion job
    bool editorless = false;  // a hidden conversion's page: its editor-only scripts come empty
    bool close_hooked = false;  // the page decides whether a close goes on
    CaptionWindow caption;

    Shell shell() {
        Shell s;
        s.app = &app;
        s.runtime = &runtime;
        s.convert = &convert;
        s.allowed = &allowed;
        s.watch = watch.get();
        s.held = &held;
        s.uploads = &uploads;
        return s;
    }
};

void ShellApp::emit(std::string_view event, const Json& payload) {
    std::string script = "window.dispatchEvent(new CustomEvent(" + Json(std::string(event)).dump() +
                         ", {detail: " + payload.dump() + "}));";
    Program* p = program_;
    p->runtime.on_main([p, script] {
        if (p->view)
            webkit_web_view_evaluate_javascript(p->view, script.c_str(), -1, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
    });
}

void* ShellApp::native_window() { return program_->window; }

CaptionFacts ShellApp::caption_facts(bool icons) { return host::caption_facts(program_->caption, icons); }

// ---- file dialogs -----------------------------------------------------------

struct DialogRun {
    ShellApp* app;
    FileDialog dialog;
    std::function<void(DialogOutcome)> done;
    GtkFileChooserNative* native = nullptr;
    std::string chosen;  // the save path after the extension rule
};

bool path_exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// The save dialog confirms replacing the name the person typed; when the
// extension rule then names another file that exists, that is asked here.
void confirm_replace(DialogRun* run, GtkWindow* parent) {
    std::string name = lossy_text(file_name(run->chosen).value_or(run->chosen));
    GtkWidget* ask = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_NONE, "A file named \u201c%s\u201d already exists. Do you want to replace it?",
                                            name.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT,
                           nullptr);
    g_signal_connect(ask, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                         auto* run = static_cast<DialogRun*>(data);
                         gtk_widget_destroy(GTK_WIDGET(d));
                         if (response == GTK_RESPONSE_ACCEPT) {
                             run->done(DialogOutcome{run->chosen, std::nullopt});
                         } else {
                             // Back to the dialog, where the person left it.
                             FileDialog again = run->dialog;
                             again.folder = parent_folder(run->chosen);
                             again.suggested = file_name(run->chosen);
                             run->app->show_file_dialog(again, std::move(run->done));
                         }
                         delete run;
                     }),
                     run);
    gtk_widget_show(ask);
}

void ShellApp::show_file_dialog(const FileDialog& dialog, std::function<void(DialogOutcome)> done) {
    GtkWindow* parent = program_->window ? GTK_WINDOW(program_->window) : nullptr;
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        dialog.save ? "Save As" : "Open", parent,
        dialog.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        dialog.save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    if (!dialog.extensions.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, dialog.label.c_str());
        for (const auto& e : dialog.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(e).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    if (dialog.folder) gtk_file_chooser_set_current_folder(chooser, dialog.folder->c_str());
    if (dialog.save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (dialog.suggested) gtk_file_chooser_set_current_name(chooser, dialog.suggested->c_str());
    }
    auto* run = new DialogRun{this, dialog, std::move(done), native};
    g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* n, int response, gpointer data) {
                         auto* run = static_cast<DialogRun*>(data);
                         DialogOutcome outcome;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(n));
                             if (file) outcome.path = std::string(file);
                             else outcome.failure = "the file dialog gave back a place that is not a file path";
                             g_free(file);
                         }
                         GtkWindow* parent = gtk_native_dialog_get_transient_for(n);
                         g_object_unref(n);
                         run->native = nullptr;
                         if (run->dialog.save && outcome.path) {
                             run->chosen = save_path_for(*outcome.path, run->dialog.extensions);
                             if (run->chosen != *outcome.path && path_exists(run->chosen))
                                 return confirm_replace(run, parent);
                         }
                         run->done(std::move(outcome));
                         delete run;
                     }),
                     run);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// ---- page scheme ------------------------------------------------------------

void finish_bytes(WebKitURISchemeRequest* request, GBytes* bytes, const char* type, const char* csp,
                  int status = 200, const char* reason = "OK") {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, status, reason);
    // With headers set, the content type must be among them or it is ignored.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type);
    soup_message_headers_append(headers, "Content-Security-Policy", csp);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void fail_request(WebKitURISchemeRequest* request, const std::string& why) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// A short text answer to the page's fetch: the upload's token, or (with a
// status the page treats as a failure) the sentence saying why there is none.
void finish_text(Program* p, WebKitURISchemeRequest* request, const std::string& text, int status,
                 const char* reason) {
    auto* owned = new std::string(text);
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer s) { delete static_cast<std::string*>(s); }, owned);
    finish_bytes(request, bytes, "text/plain; charset=utf-8", p->config.csp.c_str(), status, reason);
    g_bytes_unref(bytes);
}

// The body of a request, at most `limit` bytes; the failure is one sentence.
struct BodyRead {
    std::string bytes;
    std::string failure;
    bool too_large = false;
};
BodyRead read_body(GInputStream* body, std::size_t limit) {
    BodyRead out;
    if (!body) return out;  // an empty text comes without a body
    char buffer[1 << 16];
    for (;;) {
        GError* error = nullptr;
        gssize n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, &error);
        if (n < 0) {
            out.failure = std::string("the text sent ahead could not be read: ") +
                          (error && error->message ? error->message : "unknown failure");
            if (error) g_error_free(error);
            out.bytes = std::string();
            return out;
        }
        if (n == 0) return out;
        if (out.bytes.size() + static_cast<std::size_t>(n) > limit) {
            out.failure = upload_too_large(limit);
            out.too_large = true;
            out.bytes = std::string();
            return out;
        }
        out.bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// POST /.upload/ (or /.upload/cells): the body is read and kept on a worker,
// off the main loop, and the fetch answers its token once it is kept. A
// part the page named itself (the path ends in that name) is kept under the
// name, or refused under it, so that its call need not wait for the answer.
void take_upload(Program* p, WebKitURISchemeRequest* request, bool cells, std::string name) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (g_strcmp0(method, "POST") != 0)
        return finish_text(p, request, "a text is sent ahead with POST", 405, "Method Not Allowed");
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    g_object_ref(request);
    p->runtime.blocking([p, request, body, cells, name = std::move(name)] {
        auto added = std::make_shared<Uploads::Added>();
        try {
            BodyRead read = read_body(body, p->uploads.part_limit());
            // A piece of a long cell list is read here, while the page
            // still makes the rest; the reading of the book takes it.
            std::shared_ptr<exchange::CellRun> ahead;
            if (cells && read.failure.empty()) ahead = exchange::read_cell_run(read.bytes);
            if (read.failure.empty()) *added = p->uploads.add(std::move(read.bytes), Uploads::Clock::now(), std::move(ahead), name);
            else *added = Uploads::Added{{}, std::move(read.failure), read.too_large};
        } catch (const std::bad_alloc&) {
            added->failure = "there was not enough memory to take the text sent ahead; nothing was kept";
        }
        if (!added->failure.empty()) p->uploads.refuse(name, added->failure);
        p->runtime.on_main([p, request, body, added] {
            if (body) g_object_unref(body);
            if (added->failure.empty()) finish_text(p, request, added->token, 200, "OK");
            else if (added->too_large)
                finish_text(p, request, added->failure, 413, "Content Too Large");
            else finish_text(p, request, added->failure, 500, "Internal Server Error");
            g_object_unref(request);
        });
    });
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* p = static_cast<Program*>(data);
    // The web process is up and asks for the page.
    static bool first_request = true;
    if (first_request) {
        start_step("page-request");
        first_request = false;
        restore_web_process_loads();
    }
    if (p->editorless && editor_only(webkit_uri_scheme_request_get_uri(request))) {
        GBytes* nothing = g_bytes_new_static("", 0);
        finish_bytes(request, nothing, "text/javascript; charset=utf-8", p->config.csp.c_str());
        g_bytes_unref(nothing);
        return;
    }
    std::string path = request_path(webkit_uri_scheme_request_get_path(request));
    if (path == kUploadPrefix || path == kUploadCells) return take_upload(p, request, path == kUploadCells, {});
    if (path.size() > kUploadPrefix.size() && path.compare(0, kUploadPrefix.size(), kUploadPrefix) == 0) {
        std::string_view rest = std::string_view(path).substr(kUploadPrefix.size());
        bool cells = rest.substr(0, 6) == "cells/";
        if (cells) rest.remove_prefix(6);
        if (page_named(rest)) return take_upload(p, request, cells, std::string(rest));
    }
    if (auto piece_path = parse_piece_path(path)) {
        auto piece = p->pieces.take(piece_path->first, piece_path->second);
        if (!piece) return fail_request(request, "no such answer piece");
        if (piece->packed) {
            // deflated before it was asked for: served from where it lies
            const std::string& packed = piece->packed->packed[piece->index];
            auto* keep = new std::shared_ptr<const PackedPieces>(std::move(piece->packed));
            GBytes* bytes = g_bytes_new_with_free_func(
                packed.data(), packed.size(),
                [](gpointer k) { delete static_cast<std::shared_ptr<const PackedPieces>*>(k); }, keep);
            finish_bytes(request, bytes, "application/octet-stream", p->config.csp.c_str());
            g_bytes_unref(bytes);
            return;
        }
        // The scheme hands the page 8 KiB at a time at a few MB a second, so
        // the piece goes deflated; only its compressed form is copied. Pieces
        // asked for together are compressed side by side, off the main loop.
        g_object_ref(request);
        p->runtime.blocking([p, request, piece = std::move(*piece)] {
            auto packed = std::make_shared<std::optional<std::string>>(
                deflate_piece(std::string_view(*piece.text).substr(piece.offset, piece.size)));
            p->runtime.on_main([p, request, packed] {
                if (!*packed) {
                    fail_request(request, "the answer piece could not be compressed");
                } else {
                    auto* owned = new std::string(std::move(**packed));
                    GBytes* bytes = g_bytes_new_with_free_func(
                        owned->data(), owned->size(), [](gpointer s) { delete static_cast<std::string*>(s); },
                        owned);
                    finish_bytes(request, bytes, "application/octet-stream", p->config.csp.c_str());
                    g_bytes_unref(bytes);
                }
                g_object_unref(request);
            });
        });
        return;
    }
    const PageFile* file = find_page(p->config.pages, path);
    auto text = file ? unpack_page(*file) : std::nullopt;
    if (!text) return fail_request(request, "the page file " + path + " is missing");
    auto* owned = new std::string(std::move(*text));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer s) { delete static_cast<std::string*>(s); },
                                               owned);
    finish_bytes(request, bytes, page_content_type(file->path), p->config.csp.c_str());
    g_bytes_unref(bytes);
}

// ---- command bridge ---------------------------------------------------------

// The reply is one string the page reads by its first character: "j" and the
// answer's JSON text, "p" and "ID:COUNT" for an answer fetched in deflated
// pieces, or "e" and the failure sentence.
void send_reply(Program* p, WebKitScriptMessageReply* reply, JSCContext* context, const Answer& a) {
    std::string text;
    try {
        if (!a.ok()) {
            text = "e" + a.failure();
        } else if (a.text()->size() <= kReplyLimit || a.is_whole()) {
            text = "j" + *a.text();
        } else {
            auto [id, count] = p->pieces.add(a.text(), kPieceSize, a.pieces());
            text = "p" + id + ":" + std::to_string(count);
        }
    } catch (const std::bad_alloc&) {
        // A large answer copied for the page must not take the program down.
        text = "ethere was not enough memory to hand the answer to the window; nothing was changed";
    }
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* p = static_cast<Program*>(data);
    JSCContext* context = jsc_value_get_context(value);
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    auto send = [p, reply, context](Answer a) {
        send_reply(p, reply, context, a);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    };
    const char* unreadable = "the page sent a command call that is not a command name with arguments";
    if (!jsc_value_is_string(value)) {
        send(Answer::fail(unreadable));
        return TRUE;
    }
    gchar* raw = jsc_value_to_string(value);
    std::string_view message(raw);
    Shell shell = p->shell();
    Reply r = send;
    // The name is found in the text; a command that reads a record from the
    // text (the export's book) takes it from there, without a tree of it.
    if (auto scanned = scan_call(message)) {
        note_call_step(scanned->name);
        const CommandSpec* spec = find_command(scanned->name);
        if (spec && reads_text(*spec)) {
            auto handled = invoke_text(scanned->name, scanned->args, shell, r);
            g_free(raw);
            if (!handled) send(Answer::fail(unreadable));
            return TRUE;
        }
    }
    std::string name;
    Json args;
    bool readable = false;
    Json call = Json::parse(message, nullptr, false);
    g_free(raw);
    if (call.is_object() && call.contains("cmd") && call["cmd"].is_string()) {
        name = call["cmd"].get<std::string>();
        args = call.contains("args") ? std::move(call["args"]) : Json::object();
        readable = true;
    }
    if (!readable) {
        send(Answer::fail(unreadable));
        return TRUE;
    }
    if (p->extra && p->extra(name, args, shell, r)) return TRUE;
    if (!invoke_handler(name, args, shell, r)) send(Answer::fail(not_found(name)));
    return TRUE;
}

// ---- window title and close request ------------------------------------------

// The window's title follows the page's, so the page sets only document.title.
void on_page_title(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* p = static_cast<Program*>(data);
    const gchar* title = webkit_web_view_get_title(view);
    if (p->window && title && *title) gtk_window_set_title(GTK_WINDOW(p->window), title);
}

// While the page listens for the close request, a close goes to the page
// instead, which destroys the window itself when it lets it go. A hidden
// conversion window is nobody's to ask about.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* p = static_cast<Program*>(data);
    if (!p->close_hooked || p->offscreen || !p->view) return FALSE;
    p->app.emit("close-request", Json::object());
    return TRUE;
}

// A page that crashed or went away cannot answer: the next close is the window's own.
void on_page_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<Program*>(data)->close_hooked = false;
}

void on_page_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_STARTED) return;
    auto* p = static_cast<Program*>(data);
    p->close_hooked = false;
    p->pieces.clear();  // the previous page's unfetched answers would be held until exit
    p->uploads.clear();  // and its texts sent ahead are not this page's to name
}

// The shell's own window operations, apart from the program's commands:
// {"op": "listen-close"}, {"op": "destroy"} and the caption's (caption.h).
void on_window_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* p = static_cast<Program*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    gchar* raw = jsc_value_to_string(value);
    Json call = Json::parse(raw, nullptr, false);
    g_free(raw);
    if (!call.is_object() || !call.contains("op") || !call["op"].is_string()) return;
    const std::string op = call["op"].get<std::string>();
    if (caption_op(p->caption, op)) {
        // done
    } else if (op == "listen-close") {
        p->close_hooked = true;
    } else if (op == "destroy" && p->window) {
        // Later, so the page's message returns before its view goes.
        g_idle_add(+[](gpointer data) -> gboolean {
            auto* p = static_cast<Program*>(data);
            if (p->window) gtk_widget_destroy(p->window);
            return G_SOURCE_REMOVE;
        }, p);
    }
}

void hook_window(Program* p) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(p->view);
    webkit_user_content_manager_register_script_message_handler(content, "window");
    g_signal_connect(content, "script-message-received::window", G_CALLBACK(on_window_message), p);
    g_signal_connect(p->view, "notify::title", G_CALLBACK(on_page_title), p);
    g_signal_connect(p->view, "web-process-terminated", G_CALLBACK(on_page_gone), p);
    g_signal_connect(p->view, "load-changed", G_CALLBACK(on_page_load), p);
    g_signal_connect(p->window, "delete-event", G_CALLBACK(on_delete_event), p);
    p->caption.emit = [p](std::string_view event, const Json& payload) { p->app.emit(event, payload); };
    caption_hook(p->caption);
}

// The frame is the person's stored choice, else the default; a hidden
// conversion keeps the plain window.
bool wants_integrated_frame(const WindowConfig& wc) {
    if (!wc.visible || !wc.decorations) return false;
    auto path = settings_file_path(kSettingsApp);
    if (!path) return integrated_frame(SettingsMap(nullptr));
    SettingsMap stored = read_settings_file(*path.value);
    auto it = stored.find("titlebar");
    return integrated_frame(it == stored.end() ? SettingsMap(nullptr) : *it);
}

// ---- window -----------------------------------------------------------------

void app_setup(Program* p) {
    GtkWidget* w = p->window;
    if (w) {
        GdkWindow* gdkwin = gtk_widget_get_window(w);
        GdkDisplay* display = gtk_widget_get_display(w);
        GdkMonitor* monitor = gdkwin ? gdk_display_get_monitor_at_window(display, gdkwin) : nullptr;
        if (!monitor) monitor = gdk_display_get_primary_monitor(display);
        if (!monitor && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        if (monitor && gdkwin) {
            int s = gdk_monitor_get_scale_factor(monitor);
            GdkRectangle geo;
            gdk_monitor_get_geometry(monitor, &geo);
            int iw = 0, ih = 0;
            gtk_window_get_size(GTK_WINDOW(w), &iw, &ih);
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdkwin, &frame);
            Size inner{std::uint32_t(iw * s), std::uint32_t(ih * s)};
            Size outer{std::uint32_t(std::max(frame.width, iw) * s),
                       std::uint32_t(std::max(frame.height, ih) * s)};
            Size mon{std::uint32_t(geo.width * s), std::uint32_t(geo.height * s)};
            bool wayland = is_wayland();
            FitLimits limits = fit_limits(s);
            Fit fit = fit_window_to_monitor(wayland, inner, outer, mon, limits.min, limits.margin);
            if (fit.action != FitAction::none) {
                gtk_window_resize(GTK_WINDOW(w), std::max(1, int(fit.size.w) / s),
                                  std::max(1, int(fit.size.h) / s));
                if (p->offscreen) {
                    // Fitted, but never brought onto the monitor.
                } else if (fit.action == FitAction::resize_and_maximize) {
                    gtk_window_maximize(GTK_WINDOW(w));
                } else {
                    Size frame_size{outer.w - inner.w, outer.h - inner.h};
                    Point at = centre_position(Point{geo.x * s, geo.y * s}, mon, frame_size, fit.size);
                    gtk_window_move(GTK_WINDOW(w), int(at.x / s), int(at.y / s));
                }
            }
        }
    }
    // A conversion writes where the job says and watches no file: the page's
    // watch calls answer that there is no watcher, which it takes in its stride.
    if (p->converting) {
        p->watch = std::make_unique<WatchState>();
        return;
    }
    // Before the page can call a command; a watcher that cannot start its
    // threads stops start-up.
    auto watcher = qiro::watch::start_watcher(emit_file_changed(p->app));
    if (!watcher) {
        std::cerr << "error while running QiroSheet: " << watcher.error().message << std::endl;
        std::fflush(stdout);
        _exit(101);
    }
    p->watch = std::make_unique<WatchState>();
    p->watch->watcher = std::move(watcher.value());
}

// The window shows its own page and nothing else: a file dropped on it, a
// link or a script that leaves the page's origin would replace the open
// workbook, so such a navigation does not happen. Links to the web go through
// open_in_browser.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    bool own = uri && g_str_has_prefix(uri, kOrigin);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !own) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// The page draws every right-click menu itself. The engine's own (Back,
// Forward, Reload, Inspect) never shows, even when the page is broken: its
// Reload would drop the open workbook.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

// The text menu's Paste reads the clipboard, which asks for permission; an
// unanswered request counts as denied. Nothing else the page might ask for
// (camera, location, notifications) is granted.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Program*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "QiroSheet");
    webkit_application_info_set_version(info, 0, 8, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

void build_window(Program* p) {
    const WindowConfig& wc = p->config.windows.front();
    // Without a state folder the page's storage lasts only for this run. A
    // conversion keeps nothing in it, and the converter's workers running side
    // by side then share no storage files.
    WebKitWebsiteDataManager* data = nullptr;
    auto state = p->converting ? std::nullopt : suite_state_folder();
    if (state) {
        // The state folders are the user's alone, also where an earlier
        // version made them open to everyone's reading.
        (void)make_private_folders(*state);
        (void)make_private_folders(*state + "/" + p->config.identifier);
        std::string data_dir = *state + "/" + p->config.identifier + "/webview";
        data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                               "base-cache-directory", data_dir.c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context, kScheme, serve_request, p, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (p->automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), p);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "host", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::host", G_CALLBACK(on_message), p);

    WebKitSettings* settings = webkit_settings_new();
    if (p->automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // The text menu's Cut, Copy and Paste run the document's clipboard commands.
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // Without a compositing window manager, a window that closes over the view
    // (a tooltip, a dialog) leaves its area to be drawn again, and a composited
    // view has only its background to draw there until the page next changes:
    // a grey box over the cells. Drawn without compositing, the view keeps what
    // it painted and shows it again.
    // A conversion draws nothing anyone sees, so it starts no GL either.
    GdkScreen* screen = gdk_screen_get_default();
    if (p->converting || (screen && !gdk_screen_is_composited(screen)))
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    p->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "user-content-manager", content, "settings", settings,
                                           "is-controlled-by-automation", p->automation, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_signal_connect(p->view, "decide-policy", G_CALLBACK(on_decide_policy), p);
    g_signal_connect(p->view, "context-menu", G_CALLBACK(on_context_menu), p);
    g_signal_connect(p->view, "permission-request", G_CALLBACK(on_permission_request), p);
    // Until the page paints, the view shows the page's background colour, not a blank frame.
    GdkRGBA page_bg{0xf3 / 255.0, 0xf4 / 255.0, 0xf6 / 255.0, 1.0};
    webkit_web_view_set_background_color(p->view, &page_bg);
    // The load starts the web process (the network process started with the
    // view). A conversion's starts before its window is built and shown, so
    // the two happen side by side; nothing the page does before its first
    // frame waits for the window.
    const std::string page = std::string(kOrigin) + wc.url;
    if (p->converting) {
        order_painter_loads();
        webkit_web_view_load_uri(p->view, page.c_str());
    }

    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    p->window = w;
    gtk_widget_set_name(w, wc.label.c_str());
    gtk_window_set_title(GTK_WINDOW(w), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w), wc.width, wc.height);
    GdkGeometry hints{};
    hints.min_width = wc.min_width;
    hints.min_height = wc.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(w), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(w), wc.resizable);
    gtk_window_set_decorated(GTK_WINDOW(w), wc.decorations);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w), wc.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(w), wc.skip_taskbar);
    gtk_window_set_accept_focus(GTK_WINDOW(w), wc.focused);
    gtk_window_set_focus_on_map(GTK_WINDOW(w), wc.focused);
    gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(p->view));
    caption_prepare(p->caption, GTK_WINDOW(w), p->view, wants_integrated_frame(wc));
    hook_window(p);
    g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                         static_cast<Program*>(d)->window = nullptr;
                         static_cast<Program*>(d)->view = nullptr;
                         static_cast<Program*>(d)->caption.window = nullptr;
                         gtk_main_quit();
                     }),
                     p);
    gtk_widget_show(GTK_WIDGET(p->view));
    if (!wc.visible) {
        // An unmapped web view runs no animation frames, so a hidden window is
        // mapped far off every monitor instead, where nobody sees it.
        p->offscreen = true;
        gtk_window_set_type_hint(GTK_WINDOW(w), GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_move(GTK_WINDOW(w), kOffscreen, kOffscreen);
        gtk_widget_set_opacity(w, 0);
    }
    gtk_widget_show(w);
    if (!p->converting) webkit_web_view_load_uri(p->view, page.c_str());
}

struct ConfigBuild {
    ShellConfig config;
    std::string failure;
};

void* build_config_thread(void* data) {
    auto* out = static_cast<ConfigBuild*>(data);
    try {
        out->config = build_config(page_files());
    } catch (const std::exception& e) {
        out->failure = e.what();
    }
    return nullptr;
}

// The launch document's import starts now, while the window and the page
// load. A conversion's input is known from its job: an Excel input is read
// now, as the page will ask for it (whatever its size), and the page's
// import call takes the reply, ready or on its way.
void begin_launch_import(Program* p) {
    if (!p->converting) return start_launch_import(p->runtime);
    std::optional<job_protocol::Job> job;
    {
        std::lock_guard lock(p->convert.mu);
        if (p->convert.conversion) job = p->convert.conversion->job;
    }
    if (!job || job->from != job_protocol::Format::xlsx) return;
    early_import().start(p->runtime, job->input, true, [](const std::string& path, bool large) {
        return qiro::xlsx_import::import_reply(path, large);
    });
}

}  // namespace

int run_program(int argc, char** argv, ExtraHandler extra) {
    start_step("main");
    // GLib can deadlock when two threads register a type's interfaces at once:
    // the session bus's connection (a worker of GIO's) makes GIO's socket
    // address types while WebKit's data manager class, on this thread, makes
    // the same ones under the type lock. Made here first, before any thread.
    g_type_ensure(G_TYPE_SOCKET_ADDRESS);
    g_type_ensure(G_TYPE_INET_SOCKET_ADDRESS);
    g_type_ensure(G_TYPE_PROXY_ADDRESS);
    g_type_ensure(G_TYPE_INET_ADDRESS);
    g_type_ensure(G_TYPE_SOCKET_CLIENT);
    g_type_ensure(G_TYPE_SOCKET_CONNECTION);
    std::vector<std::string> args(argv + 1, argv + argc);
    auto conversion = convert_job_check(args);
    bool hidden = conversion && conversion->job.hidden_window;
    bool converting = conversion.has_value();
    choose_painting(converting);
    if (hidden) skip_window_gl();
    if (converting) optimize_only_hot_scripts();
    // A conversion's web view processes start on every run: their loader's
    // order is set before any thread, and put back once the page is asked for.
    if (converting) order_web_process_loads();
    // Nobody reads a conversion's window aloud: GTK's accessibility bridge,
    // which would first look for the session bus, is not loaded.
    // WebKit's own bridge likewise: without an address it asks the session bus
    // for one before the web process starts, and with no bus running, D-Bus
    // first tries to launch one, twice. An empty address is none.
    if (converting) setenv("NO_AT_BRIDGE", "1", 0), setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 0);
    // Where no session bus runs, GTK's portals and WebKit ask for one all the
    // same, and D-Bus then tries to launch one for the display each time (a
    // search of the whole PATH, on the way to the web process). A conversion
    // needs no bus: the address names none, as the PDF browser's does, so each
    // question fails at once.
    if (converting) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    // libcurl's set-up is not safe once workers run; the pool starts with the
    // program. A conversion signs nobody in and needs none of it.
    if (!converting) qiro::signin::start_http();

    auto program = std::make_unique<Program>();
    Program* p = program.get();
    p->extra = std::move(extra);
    p->converting = converting;
    for (const auto& a : args)
        if (a == "--automation") p->automation = true;
    {
        std::lock_guard lock(p->convert.mu);
        p->convert.conversion = std::move(conversion);
    }
    begin_launch_import(p);

    ConfigBuild build;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t thread;
    if (pthread_create(&thread, &attr, build_config_thread, &build) != 0) {
        std::cerr << "unable to create thread with 8MiB stack" << std::endl;
        return 101;
    }
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    if (!build.failure.empty()) {
        std::cerr << "building the shell configuration failed: " << build.failure << std::endl;
        return 101;
    }
    p->config = std::move(build.config);
    if (hidden) hide_windows(p->config);
    p->editorless = hidden;

    if (!gtk_init_check(&argc, &argv)) {
        std::cerr << "error while running QiroSheet: cannot open the display (neither DISPLAY nor "
                     "WAYLAND_DISPLAY names one that works)"
                  << std::endl;
        return 101;
    }
    start_step("toolkit");
    // The page's colours follow the desktop's; a conversion's page shows nobody.
    if (!converting) follow_desktop_scheme();
    build_window(p);
    app_setup(p);
    start_step("web-view");
    gtk_main();
    // The pool's workers and the watcher end with the process.
    std::fflush(stdout);
    _exit(0);
}

}  // namespace host
