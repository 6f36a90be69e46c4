#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane::vr::usb {

// One USB gadget in configfs (/sys/kernel/config/usb_gadget/NAME) with a single configuration
// holding one FunctionFS function, whose file system is mounted for the program that serves it.
// Whatever it made it takes down again, in reverse order, when destroyed.
class MassStorageGadget {
 public:
  struct Identity {
    std::string name;  // of the gadget, its function and its FunctionFS instance
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
  };

  static constexpr char kGadgetRoot[] = "/sys/kernel/config/usb_gadget";

  // Empty, with `error` saying why, when a step failed (all earlier steps undone).
  static std::unique_ptr<MassStorageGadget> Create(const Identity& identity,
                                                   const std::filesystem::path& mountPoint, std::string& error);
  ~MassStorageGadget();
  MassStorageGadget(const MassStorageGadget&) = delete;
  MassStorageGadget& operator=(const MassStorageGadget&) = delete;

  // ep0, ep1, ... of the mounted function.
  std::filesystem::path EndpointFile(int number) const;
  // Binds the gadget to the first controller no other gadget holds; the controller's name
  // ("dummy_udc.0"), or empty with `error` set.
  std::string Bind(std::string& error);
  void Unbind();

  // Takes down what a gadget of this name left behind (its program was killed).
  static void RemoveLeftovers(const std::string& name, const std::filesystem::path& mountPoint);

 private:
  MassStorageGadget(std::filesystem::path gadget, std::filesystem::path mountPoint);
  bool MakeFolder(const std::filesystem::path& folder, std::string& error);

  const std::filesystem::path gadget_;
  const std::filesystem::path mountPoint_;
  std::vector<std::filesystem::path> made_;  // folders and links, in the order made
  bool mounted_ = false;
  bool bound_ = false;
};

}  // namespace corvane::vr::usb
