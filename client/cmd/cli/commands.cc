#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

std::vector<std::shared_ptr<Command>> ProgramCommands(const Env& env) {
  return {
      NewAuthCommand(env),     NewGroupCommand(env),   NewGroupIdsCommand(env), NewGroupsCommand(env),
      NewMemberCommand(env),   NewMembersCommand(env), NewOuCommand(env),       NewOusCommand(env),
      NewPasswordCommand(env), NewPingCommand(env),    NewTokenCommand(env),    NewUserCommand(env),
      NewUserIdsCommand(env),  NewUsersCommand(env),   NewVersionCommand(env),
  };
}

}  // namespace client::cmd::cli
