/* Preloaded into the command by command_test: appends one line per set-up
 * call (setlocale, bindtextdomain, textdomain, exit-hook registration) to the
 * file named by SETUP_CALL_LOG, then forwards the call to the C library.
 * Writes with write(2) only, so that the command's stdio stays untouched. */
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void log_call(const char *name, const char *first, const char *second) {
  const char *path = getenv("SETUP_CALL_LOG");
  if (path == NULL)
    return;
  char line[512];
  int length = snprintf(line, sizeof line, "%s %s %s\n", name, first ? first : "(null)",
                        second ? second : "(null)");
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0)
    return;
  if (length > 0)
    (void)!write(fd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
  close(fd);
}

char *setlocale(int category, const char *locale) {
  char category_text[16];
  snprintf(category_text, sizeof category_text, "%d", category);
  log_call("setlocale", category_text, locale);
  char *(*next)(int, const char *) = (char *(*)(int, const char *))dlsym(RTLD_NEXT, "setlocale");
  return next(category, locale);
}

char *bindtextdomain(const char *domain, const char *directory) {
  log_call("bindtextdomain", domain, directory);
  char *(*next)(const char *, const char *) =
      (char *(*)(const char *, const char *))dlsym(RTLD_NEXT, "bindtextdomain");
  return next(domain, directory);
}

char *textdomain(const char *domain) {
  log_call("textdomain", domain, "");
  char *(*next)(const char *) = (char *(*)(const char *))dlsym(RTLD_NEXT, "textdomain");
  return next(domain);
}

/* atexit in the program is a static stub that calls this. */
int __cxa_atexit(void (*function)(void *), void *argument, void *dso_handle) {
  log_call("atexit", "", "");
  int (*next)(void (*)(void *), void *, void *) =
      (int (*)(void (*)(void *), void *, void *))dlsym(RTLD_NEXT, "__cxa_atexit");
  return next(function, argument, dso_handle);
}
