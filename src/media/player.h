// The encoder process: one ffmpeg at a time, publishing to the media server.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fz {

class Player {
 public:
  std::function<void(const std::string&)> Log;     // command lines and failure reports
  std::function<void(double seconds)> OnPosition;  // from the progress output
  std::function<void(int code)> OnExit;            // once the process ended and was read

  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Starts ffmpeg with the arguments; the temporary files are removed when it ends. Besides
  // its inputs, the boxed encoder may read `readable`. With an RTSP address, fails at once
  // when nothing listens there. Returns an error text.
  std::string Start(std::vector<std::string> args, std::vector<std::string> tempFiles,
                    const std::string& rtspAddress, double startSeconds,
                    const std::vector<std::string>& readable = {});
  bool Running() const;
  // Interrupts the encoder's group, kills it after 8 s, and returns once it has ended.
  void Stop();

 private:
  struct Run;
  void watch(std::shared_ptr<Run> run, std::vector<std::string> tempFiles, double start);

  mutable std::mutex mu_;     // guards run_ and watchers_
  std::shared_ptr<Run> run_;  // the latest process and its done signal
  std::condition_variable watchersDone_;
  int watchers_ = 0;  // waiter tasks still running; the destructor waits for them
};

// Whether something accepts TCP connections at the address's host and port (3 s limit).
bool serverUp(const std::string& rtspAddress);

}  // namespace fz
