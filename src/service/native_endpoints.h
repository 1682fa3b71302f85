#pragma once

#include <QLatin1StringView>

// Every address, protocol name and header of the service, in one place.
namespace trelbo::endpoint {

// Browser sign-in.
inline constexpr QLatin1StringView nativeStart("/api/native/start");
inline constexpr QLatin1StringView nativeStatus("/api/native/status");
inline constexpr QLatin1StringView nativeExchange("/api/native/exchange");

// Store pairing.
inline constexpr QLatin1StringView pairingStart("/api/pairing/start");
inline constexpr QLatin1StringView pairingStatus("/api/pairing/status");
inline constexpr QLatin1StringView pairingClaim("/api/pairing/claim");

// Session and account.
inline constexpr QLatin1StringView authGetSession("/api/auth/get-session");
inline constexpr QLatin1StringView authSignOut("/api/auth/sign-out");
inline constexpr QLatin1StringView nativeDeleteAccount("/api/native/delete-account");

// Store data.
inline constexpr QLatin1StringView nativeRecords("/api/native/records");
inline constexpr QLatin1StringView nativeEvents("/api/native/events");
inline constexpr QLatin1StringView nativeSocketTicket("/api/native/socket-ticket");
inline constexpr QLatin1StringView nativeHeartbeat("/api/native/heartbeat");

// The realtime WebSocket: its path, the protocol offered first, and the prefix of the second
// subprotocol, which carries the ticket.
inline constexpr QLatin1StringView realtime("/api/realtime");
inline constexpr QLatin1StringView realtimeProtocol("trelbo.v1");
inline constexpr QLatin1StringView ticketPrefix("ticket.");

// Pages of the service opened in the browser, each with the query item "id".
inline constexpr QLatin1StringView signInPage("/native/sign-in");
inline constexpr QLatin1StringView connectPage("/native/connect");

// The request header that carries the program's short version.
inline constexpr QLatin1StringView versionHeader("X-Trelbo-Version");

} // namespace trelbo::endpoint
