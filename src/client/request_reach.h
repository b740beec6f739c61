// How far one request got before it ended: a caller that must know whether the server may have
// acted on a request whose answer did not come tells these apart.
#pragma once

#include "base/result.h"
#include "client/http_reply.h"

namespace zuvek::client {

enum class Reach {
  unconnected,  // no connection could be made: the server cannot have read the request
  answered,     // a whole reply arrived
  unanswered,   // anything else: the server may have read the request and acted on it
};

// One attempt's result and how far it got.
struct Attempt {
  Result<HttpReply> reply;
  Reach reach;
};

}  // namespace zuvek::client
