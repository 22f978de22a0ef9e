/*
 * Runs code or a program in a forked child and gathers how it ended and what it wrote. The capture
 * files are made before the fork: the child writes to them through descriptors 1 and 2, and the
 * parent reads them back once it has waited for the child. Environment, limits and streams are
 * changed in the child alone, so the test process keeps its own. The entry points differ just in
 * what they start there.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

std::string temporary_directory() {
  const char *directory = getenv("TMPDIR");
  return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}

std::string temporary_pattern(const std::string &prefix) {
  return temporary_directory() + "/" + prefix + "-XXXXXX";
}

FILE *temporary_file() {
  std::string name = temporary_pattern("vell-test");
  int fd = mkstemp(name.data());
  if (fd < 0)
    return nullptr;
  // The open descriptor keeps the file alive without its name, so nothing is left behind even if
  // the process dies.
  unlink(name.c_str());
  FILE *file = fdopen(fd, "w+");
  if (file == nullptr)
    close(fd);
  return file;
}

namespace {

// Points descriptor target at what setup asks for; for Capture, at capture_fd.
void connect_stream(int target, StreamSetup setup, int capture_fd) {
  switch (setup) {
  case StreamSetup::Capture:
    dup2(capture_fd, target);
    break;
  case StreamSetup::DevFull: {
    int fd = open("/dev/full", O_WRONLY);
    dup2(fd, target);
    close(fd);
    break;
  }
  case StreamSetup::Closed:
    close(target);
    break;
  case StreamSetup::ReadOnly: {
    int fd = open("/dev/null", O_RDONLY);
    dup2(fd, target);
    close(fd);
    break;
  }
  case StreamSetup::BrokenPipe: {
    int ends[2];
    if (pipe(ends) == 0) {
      close(ends[0]);
      dup2(ends[1], target);
      close(ends[1]);
    }
    break;
  }
  }
}

std::string read_all(FILE *file) {
  std::string text;
  // Parent and child share the file offset, which the child's writes have moved to the end.
  rewind(file);
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
    text.append(chunk, got);
  return text;
}

void prepare_child(const ChildOptions &options, int out_fd, int err_fd) {
  // Removal comes first, so a name in both lists ends up set.
  for (const std::string &name : options.unsetenv)
    ::unsetenv(name.c_str());
  for (const std::string &pair : options.setenv) {
    size_t equals = pair.find('=');
    ::setenv(pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str(), 1);
  }
  if (options.address_space_limit > 0) {
    struct rlimit limit = {static_cast<rlim_t>(options.address_space_limit),
                           static_cast<rlim_t>(options.address_space_limit)};
    setrlimit(RLIMIT_AS, &limit);
  }
  // An ignored signal stays ignored across execv, so the default has to be set explicitly too.
  signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  connect_stream(STDOUT_FILENO, options.out, out_fd);
  connect_stream(STDERR_FILENO, options.err, err_fd);
}

template <typename Start> ChildResult run_child(const ChildOptions &options, Start start) {
  // Output still buffered here would be copied by the fork and written a second time by a child
  // that ends through exit.
  fflush(nullptr);
  FILE *out_file = temporary_file();
  FILE *err_file = temporary_file();
  ChildResult result;
  if (out_file == nullptr || err_file == nullptr)
    return result;
  pid_t pid = fork();
  if (pid == 0) {
    prepare_child(options, fileno(out_file), fileno(err_file));
    start();
    // Reached when execv fails; _exit runs no exit handlers and flushes no buffers inherited from
    // the parent.
    _exit(127);
  }
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) {
    result.exited = true;
    result.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    result.signal = WTERMSIG(wait_status);
  }
  result.out = read_all(out_file);
  result.err = read_all(err_file);
  fclose(out_file);
  fclose(err_file);
  return result;
}

} // namespace

ChildResult run_in_child(const std::function<void()> &body, const ChildOptions &options) {
  return run_child(options, [&] {
    // A fresh stdio state: the parent's buffers were flushed before fork.
    body();
    // Unlike _exit, this flushes what body left in stdio buffers, so it reaches the capture files.
    exit(0);
  });
}

ChildResult run_program(const std::string &path, const std::vector<std::string> &argv,
                        const ChildOptions &options) {
  return run_child(options, [&] {
    std::vector<char *> pointers;
    for (const std::string &arg : argv)
      pointers.push_back(const_cast<char *>(arg.c_str()));
    pointers.push_back(nullptr);
    execv(path.c_str(), pointers.data());
  });
}

ChildResult run_program_empty_argv(const std::string &path, const ChildOptions &options) {
  return run_child(options, [&] {
    char *no_arguments[] = {nullptr};
    execv(path.c_str(), no_arguments);
  });
}
