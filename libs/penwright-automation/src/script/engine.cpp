// The script thread: one QuickJS runtime and context per run, the native bridge, the limits.
#include <malloc.h>
#include <pthread.h>

#include <charconv>
#include <cstring>

#include <fmt/format.h>
#include <quickjs.h>

#include "penwright-automation/script_engine.hpp"
#include "penwright-automation/simple_ops.hpp"
#include "script/exception.hpp"

namespace penwright::automation {
namespace {

using Clock = std::chrono::steady_clock;
// Runs one script on a thread of its own, inside a QuickJS runtime with limits on memory, stack
// and time. The new thread loads the prelude, hands it the native bridge and the list of simple
// methods, and then evaluates the user's script. Each bridge call sends a message to the host and
// blocks until the answer comes, and that waiting is taken off the measured running time. A stop
// flag shared with the host and a timeout mark end the run through the engine's interrupt check.
// The last message a thread sends carries the outcome, after which it can be joined.
constexpr std::string_view kAllocFailed = "Allocation failed while creating object";

// What the interrupt check reads; the bridge adds to `waited`.
struct RunState {
  StopFlag stop;
  std::atomic<std::uint64_t> waited{0};
  std::atomic<bool> timed_out{false};
  Clock::time_point start;
  std::chrono::nanoseconds limit{};
};

// QuickJS calls this now and then while a script runs, and a nonzero result aborts the script with
// an error it cannot catch. Time spent waiting for the host is free: with a 5 s limit, 12 s
// elapsed and 8 s waited count as 4 s, and the script goes on.
int interrupt_check(JSRuntime*, void* opaque) {
  auto& s = *static_cast<RunState*>(opaque);
  if (s.stop->load(std::memory_order_relaxed)) return 1;
  if (s.timed_out.load(std::memory_order_relaxed)) return 1;
  const auto elapsed = std::max(Clock::now() - s.start, Clock::duration::zero());
  const auto waited = std::chrono::nanoseconds(s.waited.load(std::memory_order_relaxed));
  const auto effective = elapsed > waited ? elapsed - waited : Clock::duration::zero();
  if (effective <= s.limit) return 0;
  // The mark stays set, so later checks stop at once and the end of the run can tell a timeout
  // from an ordinary error.
  s.timed_out.store(true, std::memory_order_relaxed);
  return 1;
}

// The engine's own allocator, plus a note of the first refused allocation: when even the error
// object cannot be made, the engine throws null, which alone would read as a script's `throw null`.
struct Allocator {
  bool failed = false;
};

void* js_alloc(JSMallocState* s, std::size_t size) {
  // The limit is tested against the requested size, while the real block size is booked below.
  // js_free subtracts that same real size, which keeps the total balanced.
  void* p = s->malloc_size + size > s->malloc_limit ? nullptr : std::malloc(size);
  if (!p) {
    static_cast<Allocator*>(s->opaque)->failed = true;
    return nullptr;
  }
  s->malloc_count++;
  s->malloc_size += malloc_usable_size(p);
  return p;
}
void js_free(JSMallocState* s, void* p) {
  if (!p) return;
  s->malloc_count--;
  s->malloc_size -= malloc_usable_size(p);
  std::free(p);
}
void* js_realloc(JSMallocState* s, void* p, std::size_t size) {
  if (!p) return size == 0 ? nullptr : js_alloc(s, size);
  if (size == 0) {
    js_free(s, p);
    return nullptr;
  }
  const auto old = malloc_usable_size(p);
  // On failure the old block stays valid and booked, as the engine expects from a realloc.
  void* q = s->malloc_size + size - old > s->malloc_limit ? nullptr : std::realloc(p, size);
  if (!q) {
    static_cast<Allocator*>(s->opaque)->failed = true;
    return nullptr;
  }
  // If the block shrank, the unsigned difference wraps around, and the addition wraps back to the
  // correct smaller total.
  s->malloc_size += malloc_usable_size(q) - old;
  return q;
}
std::size_t js_usable_size(const void* p) { return malloc_usable_size(const_cast<void*>(p)); }
constexpr JSMallocFunctions kAllocator{js_alloc, js_free, js_realloc, js_usable_size};

// What the bridge function captures; reached through the context's opaque pointer.
struct BridgeState {
  platform::Sender<ScriptMessage> requests;
  platform::Receiver<BridgeAnswer> replies;
  RunState* run;
};

std::string dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Sends a request and waits for its reply. If the host answers with a files job, the job is run
// here and sent back, and the loop waits again for the final reply. A closed channel in either
// direction ends the call with the host-closed text.
BridgeReply exchange(BridgeState& b, std::string op, nlohmann::json args) {
  ScriptMessage message = script_message::Request{{std::move(op), std::move(args)}};
  while (true) {
    if (!b.requests.send(std::move(message))) return std::unexpected(std::string(host_closed_text));
    auto answer = b.replies.receive();
    if (!answer) return std::unexpected(std::string(host_closed_text));
    auto* job = std::get_if<std::unique_ptr<ScriptFilesJob>>(&*answer);
    if (!job) return std::get<BridgeReply>(std::move(*answer));
    // The walk runs here, off the UI thread, where a stop still reaches it between files.
    (*job)->run(*b.run->stop);
    message = script_message::FilesJobDone{std::move(*job)};
  }
}

JSValue bridge(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  if (argc < 2 || !JS_IsString(argv[0]) || !JS_IsString(argv[1]))
    return JS_ThrowTypeError(ctx, "bridge takes two strings");
  auto& b = *static_cast<BridgeState*>(JS_GetContextOpaque(ctx));
  // A stopped run reaches the editor no more, even before its next interrupt check ends it.
  if (b.run->stop->load()) return JS_ThrowInternalError(ctx, "the script was stopped");
  std::size_t op_len = 0, args_len = 0;
  const char* op = JS_ToCStringLen(ctx, &op_len, argv[0]);
  if (!op) return JS_EXCEPTION;
  const char* args = JS_ToCStringLen(ctx, &args_len, argv[1]);
  if (!args) {
    JS_FreeCString(ctx, op);
    return JS_EXCEPTION;
  }
  std::string answer;
  // No C++ exception may pass through the engine's C frames, so they are turned into script errors
  // here.
  try {
    std::string op_text(op, op_len);
    auto parsed = nlohmann::json::parse(std::string_view(args, args_len), nullptr, false);
    JS_FreeCString(ctx, op);
    JS_FreeCString(ctx, args);
    // Text that is not valid JSON is treated as an empty argument list, so the host's checks
    // refuse it as missing arguments.
    if (parsed.is_discarded()) parsed = nlohmann::json::array();
    const auto t0 = Clock::now();
    auto reply = exchange(b, std::move(op_text), std::move(parsed));
    // The span covers the whole exchange, including a files job run on this thread, so none of it
    // counts against the time limit.
    const auto spent = std::max(Clock::now() - t0, Clock::duration::zero());
    b.run->waited.fetch_add(static_cast<std::uint64_t>(std::chrono::nanoseconds(spent).count()),
                            std::memory_order_relaxed);
    // A refusal by the host is not thrown here; it returns as an object with "err" in place of
    // "ok", and the calling script code has to look at it.
    nlohmann::json out = nlohmann::json::object();
    if (reply) out["ok"] = std::move(*reply);
    else out["err"] = std::move(reply.error());
    answer = dump(out);
  } catch (const std::exception& e) {
    // The message goes in as an argument, so a percent sign in it is not read as a format
    // directive.
    return JS_ThrowInternalError(ctx, "%s", e.what());
  }
  return JS_NewStringLen(ctx, answer.data(), answer.size());
}

// The engine's text for the pending exception of a failed set-up step.
std::string exception_text(JSContext* ctx) {
  // Taking the exception clears it from the context and makes this function responsible for
  // freeing it.
  JSValue exc = JS_GetException(ctx);
  const char* s = JS_ToCString(ctx, exc);
  std::string text = s ? s : std::string(kAllocFailed);
  if (s) JS_FreeCString(ctx, s);
  JS_FreeValue(ctx, exc);
  return text;
}

JSValue simple_array(JSContext* ctx) {
  JSValue arr = JS_NewArray(ctx);
  if (JS_IsException(arr)) return arr;
  std::uint32_t i = 0;
  for (const auto& row : simple_operations()) {
    JSValue s = JS_NewStringLen(ctx, row.method.data(), row.method.size());
    // Setting the property takes over the string even when it fails, so only the array has to be
    // freed.
    if (JS_IsException(s) || JS_SetPropertyUint32(ctx, arr, i++, s) < 0) {
      JS_FreeValue(ctx, arr);
      return JS_EXCEPTION;
    }
  }
  return arr;
}

// Steps inside the context: bridge, SIMPLE, prelude, the user's script.
ScriptOutcome load_prelude(JSContext* ctx, std::string_view source, std::string_view name, const Allocator& alloc) {
  JSValue fn_bridge = JS_NewCFunction(ctx, bridge, "bridge", 2);
  if (JS_IsException(fn_bridge)) return std::unexpected(script_error::Engine{exception_text(ctx)});
  JSValue simple = simple_array(ctx);
  if (JS_IsException(simple)) {
    JS_FreeValue(ctx, fn_bridge);
    return std::unexpected(script_error::Engine{exception_text(ctx)});
  }
  const std::string prelude(prelude_text());
  const std::string prelude_name(prelude_file_name);
  // The prelude must evaluate to a function, which is then called with the bridge and the method
  // list. The engine needs terminated text, hence the std::string copies.
  JSValue fn = JS_Eval(ctx, prelude.c_str(), prelude.size(), prelude_name.c_str(),
                       JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
  ScriptOutcome result;
  if (JS_IsException(fn)) {
    result = std::unexpected(script_error_from_exception(ctx, prelude_file_name));
  } else if (!JS_IsFunction(ctx, fn)) {
    result = std::unexpected(script_error::Engine{"the prelude did not give a function"});
  } else {
    // The call only borrows its arguments, so both values are still freed below on every path.
    JSValue argv[2] = {fn_bridge, simple};
    JSValue r = JS_Call(ctx, fn, JS_UNDEFINED, 2, argv);
    if (JS_IsException(r)) result = std::unexpected(script_error_from_exception(ctx, prelude_file_name));
    JS_FreeValue(ctx, r);
  }
  JS_FreeValue(ctx, fn);
  JS_FreeValue(ctx, simple);
  JS_FreeValue(ctx, fn_bridge);
  if (!result) return result;

  // The engine works with terminated text, so a null byte in the source is refused with its
  // position: "a", null, "b" reports byte 1.
  if (const auto nul = source.find('\0'); nul != std::string_view::npos)
    return std::unexpected(script_error::Engine{fmt::format("String contained internal null bytes: at byte {}", nul)});
  const std::string text(source);
  const std::string file(name);
  JSValue v = JS_Eval(ctx, text.c_str(), text.size(), file.c_str(), JS_EVAL_TYPE_GLOBAL);
  if (JS_IsException(v)) {
    JSValue exc = JS_GetException(ctx);
    // A null exception together with a refused allocation means that memory ran out before an
    // error object could be made.
    if (JS_IsNull(exc) && alloc.failed)
      return std::unexpected(script_error::Uncaught{std::string(name), "InternalError: out of memory", {}, {}});
    // The exception is put back because the function that builds the error takes it from the
    // context.
    JS_Throw(ctx, exc);
    return std::unexpected(script_error_from_exception(ctx, name));
  }
  JS_FreeValue(ctx, v);
  return {};
}

struct ThreadArgs {
  std::string source, name;
  ScriptLimits limits;
  platform::Sender<ScriptMessage> requests;
  platform::Receiver<BridgeAnswer> replies;
  StopFlag stop;
};

void* thread_main(void* p) {
  // Ownership of the arguments moves to this thread, which frees them when it ends.
  std::unique_ptr<ThreadArgs> a(static_cast<ThreadArgs*>(p));
  pthread_setname_np(pthread_self(), "penwright-js");
  ScriptOutcome outcome;
  try {
    // The request sender is copied, not moved, because it is still needed below for the Finished
    // message.
    outcome = run_script_thread(a->source, a->name, a->limits, a->requests, std::move(a->replies), a->stop);
  } catch (const std::exception& e) {
    outcome = std::unexpected(script_error::Engine{e.what()});
  }
  a->requests.send(script_message::Finished{std::move(outcome)});
  return nullptr;
}

}  // namespace

// Builds the runtime, runs the prelude and the script, and tears everything down on the calling
// thread. The allocator note and the run state sit on this stack frame and must outlive the
// runtime that points to them.
ScriptOutcome run_script_thread(std::string_view source, std::string_view name, const ScriptLimits& limits,
                                platform::Sender<ScriptMessage> requests,
                                platform::Receiver<BridgeAnswer> replies, const StopFlag& stop) {
  Allocator alloc;
  JSRuntime* rt = JS_NewRuntime2(&kAllocator, &alloc);
  if (!rt) return std::unexpected(script_error::Engine{std::string(kAllocFailed)});
  JS_SetMemoryLimit(rt, limits.memory_limit);
  JS_SetMaxStackSize(rt, script_js_stack);
  RunState run;
  run.stop = stop;
  run.limit = limits.time_limit;
  // The clock starts before the context is made, so loading the prelude counts towards the time
  // limit.
  run.start = Clock::now();
  JS_SetInterruptHandler(rt, interrupt_check, &run);
  ScriptOutcome result;
  if (JSContext* ctx = JS_NewContext(rt)) {
    BridgeState b{std::move(requests), std::move(replies), &run};
    JS_SetContextOpaque(ctx, &b);
    result = load_prelude(ctx, source, name, alloc);
    // The context must go before the runtime, and while the bridge state it points to still
    // exists.
    JS_FreeContext(ctx);
  } else {
    result = std::unexpected(script_error::Engine{std::string(kAllocFailed)});
  }
  // An interrupted script surfaces as a plain error, so the flags decide the final outcome. A stop
  // wins over a timeout if both are set.
  if (stop->load()) result = std::unexpected(script_error::Stopped{});
  else if (run.timed_out.load()) result = std::unexpected(script_error::TimeLimit{limits.time_limit});
  JS_FreeRuntime(rt);
  return result;
}

std::optional<ScriptThread> ScriptThread::start(std::string source, std::string name, ScriptLimits limits,
                                                platform::Sender<ScriptMessage> requests,
                                                platform::Receiver<BridgeAnswer> replies, StopFlag stop) {
  auto args = std::make_unique<ThreadArgs>(ThreadArgs{std::move(source), std::move(name), limits,
                                                      std::move(requests), std::move(replies), std::move(stop)});
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return std::nullopt;
  pthread_t id{};
  // A refused stack size short-circuits the creation, so no thread ever runs with the default
  // stack.
  const bool ok = pthread_attr_setstacksize(&attr, script_thread_stack) == 0 &&
                  pthread_create(&id, &attr, thread_main, args.get()) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return std::nullopt;
  // The running thread owns the arguments now; without the release they would be freed twice. On
  // the failure path above they are freed here instead.
  args.release();
  ScriptThread t;
  t.id_ = id;
  t.joinable_ = true;
  return t;
}

void ScriptThread::join() {
  // The exchange makes a second join, or one on an object that holds no thread, do nothing.
  if (!std::exchange(joinable_, false)) return;
  pthread_join(static_cast<pthread_t>(id_), nullptr);
}

std::string format_script_error(const ScriptError& error) {
  struct Visitor {
    std::string operator()(const script_error::TimeLimit& e) const {
      return fmt::format("the script ran longer than {} s and was stopped",
                         std::chrono::duration_cast<std::chrono::seconds>(e.limit).count());
    }
    std::string operator()(const script_error::Stopped&) const { return "the script was stopped"; }
    std::string operator()(const script_error::Engine& e) const { return fmt::format("script engine: {}", e.text); }
    std::string operator()(const script_error::Uncaught& e) const {
      if (e.line && e.column) return fmt::format("{}:{}:{}: {}", e.file, *e.line, *e.column, e.message);
      if (e.line) return fmt::format("{}:{}: {}", e.file, *e.line, e.message);
      return fmt::format("{}: {}", e.file, e.message);
    }
  };
  return std::visit(Visitor{}, error);
}

}  // namespace penwright::automation
