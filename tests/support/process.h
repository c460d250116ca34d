// Test helper: runs the program under test as a child process in a folder
// of its own and captures its exit status, output and result log.
#ifndef STABBING_TESTS_SUPPORT_PROCESS_H
#define STABBING_TESTS_SUPPORT_PROCESS_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace stabbing::testing {

/// Whether an address-space limit can make the program run out of memory:
/// not under AddressSanitizer, whose shadow memory needs more.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSpaceLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool addressSpaceLimitWorks = false;
#else
inline constexpr bool addressSpaceLimitWorks = true;
#endif
#else
inline constexpr bool addressSpaceLimitWorks = true;
#endif

/// The program a process test runs: the executable of each process test
/// defines it, from the path its build gives it.
const char *programUnderTest();

struct ProcessResult {
  int status = -1; // exit status; -1 when the child did not exit normally
  int signal = 0;  // the signal that ended the child, 0 when none did
  std::string out;
  std::string err;
};

inline std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

/// The lines of text in sorted order: outputs compared whatever their order.
inline std::vector<std::string> sortedLines(const std::string &text) {
  std::vector<std::string> lines = splitLines(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

/// A command line and more arguments after it.
inline std::vector<std::string> with(std::vector<std::string> first,
                                     const std::vector<std::string> &more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

/// The path of bedtools on PATH, or "" where it is not installed.
inline std::string bedtoolsPath() {
  const char *path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::filesystem::path candidate =
        std::filesystem::path(folder) / "bedtools";
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
  }
  return "";
}

/// A fresh working folder with an empty "Results" folder, removed at the end.
class Workspace {
public:
  Workspace() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stabbing-test-XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    root = pattern;
    std::filesystem::create_directory(root / "Results");
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  Workspace(const Workspace &) = delete;
  Workspace &operator=(const Workspace &) = delete;

  std::filesystem::path path(const std::string &relative) const {
    return root / relative;
  }
  std::string defaultLog() const {
    return readFile(path("Results/output.txt"));
  }

  /// What the child reads as standard input (default /dev/null).
  std::string input = "/dev/null";
  /// When > 0, the most descriptors the child may hold open.
  rlim_t openFileLimit = 0;
  /// The executable run: the program under test unless set otherwise.
  std::string program = programUnderTest();

  /// Runs the program with these arguments in this folder, standard input
  /// from `input`; addressSpaceLimit > 0 caps the child's address space in
  /// bytes, fileSizeLimit > 0 the size of the files it writes (with SIGXFSZ
  /// ignored, so a write beyond it fails instead of ending the child).
  ProcessResult run(const std::vector<std::string> &arguments,
                    rlim_t addressSpaceLimit = 0,
                    rlim_t fileSizeLimit = 0) const {
    return finish(start(arguments, addressSpaceLimit, fileSizeLimit));
  }

  /// Starts the program as run does and returns at once; finish(child)
  /// waits for it.
  pid_t start(const std::vector<std::string> &arguments,
              rlim_t addressSpaceLimit = 0, rlim_t fileSizeLimit = 0) const {
    const char *executable = program.c_str();
    const auto outPath = path("stdout.txt").string();
    const auto errPath = path("stderr.txt").string();
    std::vector<char *> argv;
    std::string name = executable;
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string &a : copies)
      argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
      if (chdir(root.c_str()) != 0)
        _exit(120);
      const int in = open(input.c_str(), O_RDONLY);
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
          dup2(err, 2) < 0)
        _exit(121);
      if (addressSpaceLimit > 0) {
        const rlimit limit{addressSpaceLimit, addressSpaceLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
          _exit(122);
      }
      if (openFileLimit > 0) {
        const rlimit limit{openFileLimit, openFileLimit};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
          _exit(122);
      }
      if (fileSizeLimit > 0) {
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
            setrlimit(RLIMIT_FSIZE, &limit) != 0)
          _exit(122);
      }
      execv(executable, argv.data());
      _exit(123);
    }
    return child;
  }

  ProcessResult finish(pid_t child) const {
    int wait = 0;
    ProcessResult result;
    if (child > 0 && waitpid(child, &wait, 0) == child) {
      if (WIFEXITED(wait))
        result.status = WEXITSTATUS(wait);
      if (WIFSIGNALED(wait))
        result.signal = WTERMSIG(wait);
    }
    result.out = readFile(path("stdout.txt"));
    result.err = readFile(path("stderr.txt"));
    return result;
  }

private:
  std::filesystem::path root;
};

} // namespace stabbing::testing

#endif
