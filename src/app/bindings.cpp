/*
 * Maps the window page's named calls onto App methods. call looks the name up in a table built
 * once, on the first call. A name that isn't in the table gives no value, while a known operation
 * with nothing to return gives a null Json. The arguments must be a JSON array, and arg reads each
 * one by its position, turning a missing or wrongly typed argument into std::invalid_argument.
 * Operations that can't act yet answer with a fixed sentence or an empty value, without touching
 * the App.
 */
#include "app/bindings.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "app/app.h"

namespace fz {

namespace {

// The argument at `i`, read as T; a missing or unusable one is the caller's mistake.
template <class T>
T arg(const Json& args, size_t i) {
  // Argument positions count from 1 in the messages, so the first argument is reported as
  // "argument 1".
  if (i >= args.size()) throw std::invalid_argument("missing argument " + std::to_string(i + 1));
  const Json& a = args[i];
  if constexpr (std::is_same_v<T, int64_t>) {
    // An integer argument must be a JSON number. It is read as a double and truncated toward zero,
    // so 2.9 gives 2 and -1.5 gives -1. The 9e15 bound stays below 2^53, where doubles still hold
    // whole numbers exactly, and it keeps the cast in range; NaN and infinities are refused.
    if (!a.is_number())
      throw std::invalid_argument("argument " + std::to_string(i + 1) + " must be a number");
    double d = a.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9e15)
      throw std::invalid_argument("number out of range");
    return static_cast<int64_t>(d);
  } else if constexpr (std::is_same_v<T, double>) {
    if (!a.is_number())
      throw std::invalid_argument("argument " + std::to_string(i + 1) + " must be a number");
    return a.get<double>();
  } else {
    try {
      // Other types use the JSON library's own conversion. Its exceptions come back out as
      // std::invalid_argument, so a caller catches one kind of exception for every bad argument.
      return a.get<T>();
    } catch (const Json::exception& e) {
      throw std::invalid_argument(e.what());
    }
  }
}

// The answer given by each operation that doesn't act in this build.
const char* const kNotYet = "That isn't in this build of Fizzmoot yet";

}  // namespace

std::optional<Json> AppBindings::call(const std::string& name, const Json& args) {
  using Op = std::function<Json(App&, const Json&)>;
  // A function-local static, built once and shared by every later call. Its initialisation is
  // thread-safe under C++11 and later.
  static const std::map<std::string, Op> ops = {
      {"GetView", [](App& a, const Json&) { return Json(a.GetView()); }},
      {"Welcome", [](App& a, const Json&) { return Json(a.Welcome()); }},
      {"PlayClicked",
       [](App& a, const Json&) {
         a.PlayClicked();
         return Json();
       }},
      {"LinkClicked",
       [](App& a, const Json&) {
         a.LinkClicked();
         return Json();
       }},
      {"PlayRow",
       [](App& a, const Json& j) {
         a.PlayRow(arg<int64_t>(j, 0));
         return Json();
       }},
      {"Seek",
       [](App& a, const Json& j) {
         a.Seek(arg<double>(j, 0));
         return Json();
       }},
      {"ShowPage",
       [](App& a, const Json& j) {
         a.ShowPage(arg<int64_t>(j, 0));
         return Json();
       }},
      {"TurnPage",
       [](App& a, const Json& j) {
         a.TurnPage(arg<int64_t>(j, 0));
         return Json();
       }},
      {"Select",
       [](App& a, const Json& j) {
         a.Select(arg<int64_t>(j, 0));
         return Json();
       }},
      {"Move",
       [](App& a, const Json& j) {
         a.Move(arg<int64_t>(j, 0), arg<int64_t>(j, 1));
         return Json();
       }},
      {"Remove",
       [](App& a, const Json&) {
         a.Remove();
         return Json();
       }},
      {"ClearPlayed",
       [](App& a, const Json&) {
         a.ClearPlayed();
         return Json();
       }},
      {"UndoRemove",
       [](App& a, const Json&) {
         a.UndoRemove();
         return Json();
       }},
      {"RedoRemove",
       [](App& a, const Json&) {
         a.RedoRemove();
         return Json();
       }},
      {"AddPaths",
       [](App& a, const Json& j) {
         // The paths come as a JSON list of strings, followed by two integers that are passed on
         // unchanged.
         a.AddPaths(arg<std::vector<std::string>>(j, 0), arg<int64_t>(j, 1), arg<int64_t>(j, 2));
         return Json();
       }},
      {"Prefs", [](App& a, const Json&) { return Json(a.GetPrefs()); }},
      {"SetPrefs", [](App& a, const Json& j) { return Json(a.SetPrefs(arg<Prefs>(j, 0))); }},
      {"SetSound", [](App& a, const Json& j) { return Json(a.SetSound(arg<double>(j, 0))); }},
      {"SettingsText", [](App& a, const Json&) { return Json(a.SettingsText()); }},
      {"SetSettingsText",
       [](App& a, const Json& j) { return Json(a.SetSettingsText(arg<std::string>(j, 0))); }},
      {"LogText", [](App& a, const Json&) { return Json(a.LogText()); }},
      {"Unlock", [](App& a, const Json& j) { return Json(a.Unlock(arg<std::string>(j, 0))); }},
      {"StartOver", [](App& a, const Json&) { return Json(a.StartOver()); }},
      {"SetPasscode",
       [](App& a, const Json& j) {
         return Json(a.SetPasscode(arg<std::string>(j, 0), arg<std::string>(j, 1)));
       }},
      {"EraseAll", [](App& a, const Json&) { return Json(a.EraseAll()); }},
      // Operations whose subsystems come later answer why they can't act yet.
      {"AddURL", [](App&, const Json&) { return Json(kNotYet); }},
      {"LoginFor", [](App&, const Json&) { return Json::object(); }},
      {"SaveAccount", [](App&, const Json&) { return Json(kNotYet); }},
      {"RemoveAccount", [](App&, const Json&) { return Json(kNotYet); }},
      // Nothing is downloaded until downloads come: the empty text.
      {"CacheText", [](App&, const Json&) { return Json(""); }},
      {"ClearCache", [](App&, const Json&) { return Json(kNotYet); }},
      {"CheckForUpdates", [](App&, const Json&) { return Json(); }},
      {"RestartToUpdate", [](App&, const Json&) { return Json(); }},
  };
  auto it = ops.find(name);
  // The name is looked up before the arguments are checked, so an unknown name gives no value even
  // when its arguments aren't an array.
  if (it == ops.end()) return std::nullopt;
  if (!args.is_array()) throw std::invalid_argument("the arguments must be a JSON array");
  // Each entry gets the App this binding was built with, plus the whole argument array.
  return it->second(app_, args);
}

}  // namespace fz
