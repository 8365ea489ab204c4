// Handlers of the host events that read and write game protocol lines.
#pragma once

#include <stdint.h>

#include "base/HostApi.h"

// Set while polling runs; cleared only by StopPolling.
extern uint8_t PollArmed;

void PollStep();
// Switching off: the timer killed and polling disarmed; the cycle resumes where it was at the next PollStep.
void StopPolling();
// Before the data file is read: the next check asks about the first buddy of the group being polled.
void RewindPolling();
void OnOnlineReply(HostEventRecord *record);

void OnWhisperReceived(HostEventRecord *record, uint8_t *hide);
void OnWhisperSent(HostEventRecord *record, uint8_t *hide);
void OnWhisperFailed(HostEventRecord *record, uint8_t *hide);
// Requests from an ignored player set hide; no other request does.
void OnSummonRequest(HostEventRecord *record, uint8_t *hide);
void OnJoinRequest(HostEventRecord *record, uint8_t *hide);
void OnPlayerName(HostEventRecord *record);

void OnChatInput(char *line, uint8_t *hide);

// Whispers kept for offline buddies. Polling saw the player online (or offline): the kept whispers start (or
// stop) going out, one each KEPT_SEND_TIMER tick.
void SendKeptWhispersTo(const char *player);
void StopKeptWhispersTo(const char *player);
void OnKeptSendTimer();
// The host's reports: a kept whisper reported sent is dropped from the keeping file; a failed one stays kept
// (true when the report was about the kept whisper in flight).
bool OnKeptWhisperSent(const char *player, const char *text);
bool OnKeptWhisperFailed(const char *player);
// At unload.
void StopKeptWhispers();
