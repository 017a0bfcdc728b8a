// The macro job's thread body.
#include "automation_ui/runs/macro_job.hpp"

#include <pthread.h>

namespace penwright::automation_ui {

// Plays one macro to its end on the worker thread, either the given one or one looked up by name
// in the job's own copy, then sends the result. The repaint follows the send so that the woken
// window can find the message.
void run_macro_job(MacroJob job) {
  pthread_setname_np(pthread_self(), macro_thread_name);
  automation::MacroRunResult result;
  {
    HostProxy proxy(job.sender, job.repaint, job.stop);
    automation::MacroRunOptions options{job.until_end_of_file, job.count, job.stop, macro_nesting_limit};
    result = job.macro ? automation::run_macro(*job.macro, &job.macros, proxy, options)
                       : automation::run_macro_by_name(&job.macros, job.name, proxy, options);
  }  // the proxy's sending end goes first
  job.sender.send(worker_message::Finished{std::move(result)});
  if (job.repaint) job.repaint();
}

}  // namespace penwright::automation_ui
