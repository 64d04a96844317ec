// Logins, refreshes and logouts of local accounts and LDAP users, and the
// credential check that guards the /p/ paths.
#pragma once

#include "sandbox/router.h"
#include "sandbox/state.h"

namespace sandbox {

// POST /auth/{account,ldap}/{login,refresh}, POST /p/{account,ldap}/logout.
void RegisterAuth(Router& router, State& state);

// True when the request carries a live bearer access token or the Basic
// credentials of a configured Basic user.
bool Authenticated(State& state, const HttpRequest& req);

}  // namespace sandbox
