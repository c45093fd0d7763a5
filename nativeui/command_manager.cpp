// The command manager's core: the screen commands as the form window hands them over, and the
// command events. The soft-key bars and the menu are built on top of this.
#include "nativeui/command_manager.h"

#include <algorithm>

#include "nativeui/java_peers.h"
#include "nativeui/nativeui_posters.h"

namespace vorn::nativeui {

CommandManager* g_commandManager = nullptr;

CommandInfo CommandInfo::fromCommand(ObjectHeader* command) {
  CommandInfo info;
  info.id = commandId(command);
  if (command == nullptr) return info;
  info.type = commandType(command);
  info.priority = commandPriority(command);
  info.label = javaString(commandLabel(command));
  return info;
}

CommandManager::CommandManager(HWND parent) : parent_(parent) {}

void CommandManager::setScreenCommands(const std::vector<CommandInfo>& list) {
  if (list != screenCommands_) screenCommands_ = list;
}

int32_t CommandManager::addItemCommand(NativeItem*, ObjectHeader*) { return 1; }
int32_t CommandManager::removeItemCommand(NativeItem*, ObjectHeader*) { return 1; }

bool CommandManager::isScreenCommand(int32_t id) const {
  return std::any_of(screenCommands_.begin(), screenCommands_.end(), [id](const CommandInfo& c) { return c.id == id; });
}

void CommandManager::onCommand(int32_t id) {
  if (isScreenCommand(id)) jpl_nativeui_postCommand(displayablePeer, id);
}

bool CommandManager::hasCommands() const { return !screenCommands_.empty(); }
bool CommandManager::hasMenu() const { return screenCommands_.size() > 1; }
void CommandManager::showMenuBar(int32_t flag) { menuBarShown_ = flag; }
void CommandManager::setMenuOnly(int32_t flag) { menuOnly_ = flag; }

}  // namespace vorn::nativeui
