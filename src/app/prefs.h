// The settings as the window page reads and writes them.
#pragma once

#include <string>
#include <vector>

#include "util/json.h"

namespace fz {

struct Account {
  std::string Site;
  std::string User;
};

// The updater's state as the preferences show it.
struct UpdateStatus {
  std::string Version;
  std::string State;
  std::string Latest;
  std::string Text;
  bool Ready = false;
  bool Busy = false;
};

struct Prefs {
  double Countdown = 0;
  double Skip = 0;
  int Bitrate = 0;
  std::string Preset;
  bool OpenRouterPorts = false;
  int MaxViewers = 0;
  double CacheGB = 0;
  std::string Cache;              // read only
  std::vector<Account> Accounts;  // read only
  bool Sealed = false;            // read only
  bool CheckUpdates = false;
  bool InstallUpdates = false;
  bool Notify = false;
  UpdateStatus Update;   // read only
  std::string SoundFor;  // read only
  double Sound = 0;      // read only
};

void to_json(Json& j, const Account& a);
void to_json(Json& j, const UpdateStatus& u);
void to_json(Json& j, const Prefs& p);
// Reads the page's preferences; members it leaves out keep their zero values.
void from_json(const Json& j, Prefs& p);

// The first setting out of its range, as the words to show the host; empty when all fit.
std::string checkPrefs(const Prefs& p);

}  // namespace fz
