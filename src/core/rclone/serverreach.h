#pragma once

// What a request found at its connection's server: an answer; an answer refusing the
// credential (status 401); no server (the connection refused or dropped, the host unknown).
enum class ServerReach { answered, credentialRefused, unreachable };
