// The simulator's end of the line: a pseudo-terminal whose slave side is reached
// through a symbolic link at a fixed path, so the console can open "the port" there.
#pragma once

#include <string>

namespace ostrak::sim {

class PtyLink {
 public:
  PtyLink() = default;
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;
  ~PtyLink();

  // Creates a fresh pseudo-terminal (raw, 57600 8N1) and points linkPath at its slave
  // side, replacing an earlier symbolic link there atomically. A path that holds
  // anything but a symbolic link is left alone and reported as an error.
  bool open(const std::string& linkPath, std::string* error);
  // Hangs up: closes both sides; the console sees EIO. The symbolic link stays.
  void close();
  // Removes the symbolic link if it still points where we last pointed it.
  void removeLink();

  bool isOpen() const { return master_ >= 0; }
  int masterFd() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

 private:
  int master_ = -1;
  // Kept open so the master never sees a hang-up while the console is away.
  int slave_ = -1;
  std::string slavePath_;
  std::string linkPath_;
};

}  // namespace ostrak::sim
