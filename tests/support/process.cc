/*
 * Starts a child with posix_spawn, its three standard streams on pipes, and hands the parent's
 * ends to one thread per process, which runs Pump. That thread feeds input, collects output,
 * enforces the deadline and reaps the child, while callers look on through WaitForOutput,
 * OutputSoFar and Signal. The result and the reaped and ended flags are shared under mu_, and
 * changed_ announces new output and the end. Wait joins the thread and reports an overrun; the
 * destructor kills and joins if nobody waited. Run is Start followed by Wait.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

namespace tests::support {
namespace {

// posix_spawn does no PATH search, so it is done here, with the build directory first so that a
// fresh build wins over an installed program.
std::string Resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  std::filesystem::path built = std::filesystem::path(MORVA_BIN_DIR) / program;
  if (std::filesystem::exists(built)) return built.string();
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/a:/b" the parts start at 0 and 3, and the next start, 6, is past the size of 5. With <=,
  // an empty part after a final colon is still tried, as the working directory.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return program;
}

// Values in `env` win; the test's own are only filled in where a name is absent.
std::vector<std::string> BuildEnv(const Env& env) {
  Env all = env;
  // TSAN_OPTIONS too, so that a program run by a test under
  // ThreadSanitizer stops at its first report as the test does.
  for (const char* name : {"PATH", "HOME", "LANG", "TZ", "TSAN_OPTIONS"}) {
    if (all.contains(name)) continue;
    if (const char* v = std::getenv(name)) all[name] = v;
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn. The closing null marks the end of argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string BinPath(const std::string& name) { return (std::filesystem::path(MORVA_BIN_DIR) / name).string(); }

std::unique_ptr<RunningProcess> RunningProcess::Start(const std::string& program, std::vector<std::string> args,
                                                      const Env& env, std::string stdin_data,
                                                      std::chrono::seconds timeout) {
  // A program that stops reading its input must not kill the test.
  static std::once_flag ignore_sigpipe;
  std::call_once(ignore_sigpipe, [] { signal(SIGPIPE, SIG_IGN); });

  std::unique_ptr<RunningProcess> p(new RunningProcess);
  p->program_ = program;
  p->timeout_ = timeout;
  std::string path = Resolve(program);
  std::vector<std::string> argv_texts = {path};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = BuildEnv(env);
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);

  int in[2], out[2], err[2];
  // Close-on-exec keeps these ends out of children started by other threads too; a stray copy of a
  // write end would hold back end of file. The dup2 copies below do not inherit the flag.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Ignored signals stay ignored across exec, so without this the child would inherit the SIGPIPE
  // setting made above.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int rc = posix_spawn(&p->pid_, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // If the parent kept the child's write ends, its reads would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    ADD_FAILURE() << "cannot start " << path << ": " << std::strerror(rc);
    return nullptr;
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Started last, when pid_ is set. The thread owns the three descriptors from here on and closes
  // them.
  p->pump_ = std::thread(&RunningProcess::Pump, p.get(), in[1], out[0], err[0], std::move(stdin_data), deadline);
  return p;
}

void RunningProcess::Pump(int in_fd, int out_fd, int err_fd, std::string stdin_data,
                          std::chrono::steady_clock::time_point deadline) {
  size_t written = 0;
  // With nothing to send, closing at once gives a child that reads its input end of file.
  if (stdin_data.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of a large input would wait for a child that is
    // itself waiting for us to read its output.
    fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
  }
  bool killed = false;
  // After a kill, output still open in some descendant must not hold us.
  auto give_up = std::chrono::steady_clock::time_point::max();
  while (out_fd >= 0 || err_fd >= 0) {
    auto now = std::chrono::steady_clock::now();
    if (!killed && now >= deadline) {
      kill(pid_, SIGKILL);
      killed = true;
      give_up = now + std::chrono::seconds(5);
    }
    if (now >= give_up) break;
    // poll skips negative descriptors, so streams already closed need no special case. The 100 ms
    // timeout bounds how late the deadline is noticed.
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    poll(fds, 3, 100);
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_fd : err_fd;
      // Any event leads to a read, not just POLLIN: a hang-up may come alone, and only the read
      // returning 0 closes the stream.
      if (fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        std::lock_guard lock(mu_);
        (i == 0 ? result_.out : result_.err).append(buf, static_cast<size_t>(n));
        changed_.notify_all();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fd);
        fd = -1;
      }
    }
    if (in_fd >= 0 && fds[2].revents != 0) {
      ssize_t n = write(in_fd, stdin_data.data() + written, stdin_data.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // Closing after the last byte is what tells the child its input is complete. A child that
      // stopped reading gives EPIPE and ends up here too.
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == stdin_data.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd}) {
    if (fd >= 0) close(fd);
  }
  // Wait without reaping first, so that Signal never reaches a reused pid.
  // Polled, so that a process that closed its output still meets its limit.
  for (;;) {
    siginfo_t info{};
    // While the child runs, WNOHANG returns 0 and leaves si_pid at 0, which is why info is cleared
    // on each turn.
    int r = waitid(P_PID, pid_, &info, WEXITED | WNOWAIT | WNOHANG);
    if ((r == 0 && info.si_pid == pid_) || (r != 0 && errno != EINTR)) break;
    if (!killed && std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Held across waitpid and the flag, so Signal cannot slip in between them. The child has already
  // ended, so waitpid does not block.
  std::lock_guard lock(mu_);
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  ended_ = true;
  result_.timed_out = killed;
  // Exit status 3 stays 3; SIGKILL, number 9, gives 137.
  result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  changed_.notify_all();
}

void RunningProcess::Signal(int sig) {
  std::lock_guard lock(mu_);
  if (!reaped_) kill(pid_, sig);
}

bool RunningProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  // The wait also wakes when the process ends, so the text is looked for once more to tell the two
  // apart.
  return changed_.wait_for(lock, limit, [&] { return ended_ || result_.out.find(text) != std::string::npos; }) &&
         result_.out.find(text) != std::string::npos;
}

std::string RunningProcess::OutputSoFar() {
  std::lock_guard lock(mu_);
  return result_.out;
}

std::string RunningProcess::ErrorsSoFar() {
  std::lock_guard lock(mu_);
  return result_.err;
}

RunResult RunningProcess::Wait() {
  if (pump_.joinable()) pump_.join();
  std::lock_guard lock(mu_);
  // Reported here and not in Pump, so that the failure is raised on the caller's thread.
  if (result_.timed_out) {
    ADD_FAILURE() << program_ << " did not end within " << timeout_.count() << "s and was killed\nstderr:\n"
                  << result_.err;
  }
  return result_;
}

RunningProcess::~RunningProcess() {
  if (pump_.joinable()) {
    Signal(SIGKILL);
    pump_.join();
  }
}

RunResult Run(const std::string& program, std::vector<std::string> args, Env env, std::string stdin_data,
              std::chrono::seconds timeout) {
  auto p = RunningProcess::Start(program, std::move(args), env, std::move(stdin_data), timeout);
  // Start has already recorded the failure; the default result has exit code -1.
  if (!p) return RunResult{};
  return p->Wait();
}

}  // namespace tests::support
