/*
 * Runs the command line program as a child process and collects what it leaves behind. SetDrives
 * writes the recorder's settings, which Start passes on through an environment variable. Start
 * sends the child's output to files, and Finish waits for the child and turns its exit status and
 * those files into a CliRun. Between the two, names_ keeps each process's file name prefix, so
 * differently named processes can overlap. The other readers take the disc image, layout and trace
 * from the same test folder.
 */
#include "cli_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace corvane::test {

// Replaces the settings file but leaves the drive folders alone, so a disc keeps its contents
// until a test removes its folder.
void CliFixture::SetDrives(const std::vector<std::string>& driveKeys) {
  std::string settings = "async = yes\ntrace_file = " + (folder / "trace.txt").string() + "\n";
  for (std::size_t target = 0; target < driveKeys.size(); ++target) {
    settings += "[drive]\nfolder = " + DriveFolder(static_cast<int>(target)).string() + "\n" +
                driveKeys[target] + "\n";
  }
  folder.WriteFile("drives.conf", settings);
}

pid_t CliFixture::Start(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment, const std::string& name) {
  std::map<std::string, std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text(*variable);
    // Splitting at the first equals sign keeps values that contain one whole.
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // The program finds the provider library by itself, as an installed one would.
  variables.erase("CORVANE_ASPI_LIBRARY");
  variables["CORVANE_VIRTUAL_RECORDER"] = (folder / "drives.conf").string();
  for (const auto& [name, value] : environment) variables[name] = value;

  std::vector<std::string> argumentTexts = {CORVANE_CLI_PROGRAM};
  if (onVirtualRecorder) argumentTexts.emplace_back("--virtual");
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentTexts;
  for (const auto& [name, value] : variables) environmentTexts.push_back(name + "=" + value);
  // These arrays point into the strings above, so they are filled once both string vectors are
  // complete; growing a vector later would leave the pointers dangling.
  std::vector<char*> argv;
  for (auto& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& text : environmentTexts) envp.push_back(text.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Files need no reader while the child runs, unlike pipes, which could fill up and block it, and
  // ErrorSoFar can look into them meanwhile.
  const std::string out = (folder / (name + "out.txt")).string();
  const std::string err = (folder / (name + "err.txt")).string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t process = -1;
  const int error = posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(error, 0) << "cannot start " << argv[0];
  if (error != 0) return -1;
  names_[process] = name;
  return process;
}

std::filesystem::path CliFixture::OutputFile(pid_t process, const std::string& stream) const {
  const auto found = names_.find(process);
  return folder / ((found != names_.end() ? found->second : std::string()) + stream + ".txt");
}

CliRun CliFixture::Finish(pid_t process) {
  CliRun run;
  int status = 0;
  // Waiting comes before reading, so the output is complete. A child that never started or was
  // ended by a signal leaves exitStatus at its initial value.
  if (process > 0 && waitpid(process, &status, 0) == process && WIFEXITED(status))
    run.exitStatus = WEXITSTATUS(status);
  const auto out = ReadWholeFile(OutputFile(process, "out"));
  const auto err = ReadWholeFile(OutputFile(process, "err"));
  names_.erase(process);
  run.out.assign(out.begin(), out.end());
  run.err.assign(err.begin(), err.end());
  return run;
}

CliRun CliFixture::Run(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment) {
  return Finish(Start(arguments, environment));
}

std::string CliFixture::ErrorSoFar() const {
  const auto err = ReadWholeFile(folder / "err.txt");
  return {err.begin(), err.end()};
}

std::filesystem::path CliFixture::DriveFolder(int target) const {
  return folder / ("drive" + std::to_string(target));
}

std::vector<std::uint8_t> CliFixture::DiscImage(int target) const {
  return ReadWholeFile(DriveFolder(target) / "disc.img");
}

std::string CliFixture::LayoutText(int target) const {
  const auto bytes = ReadWholeFile(DriveFolder(target) / "layout.txt");
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> CliFixture::TraceLines() const {
  const auto bytes = ReadWholeFile(folder / "trace.txt");
  return Lines({bytes.begin(), bytes.end()});
}

// A file that does not exist gives an empty result, which is how callers see a drive that recorded
// nothing.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A final newline adds no empty element: "48x\n24x\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace corvane::test
