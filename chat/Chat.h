// Handlers of the host events that read and write game protocol lines.
#pragma once

#include <stdint.h>

#include "frame/HostApi.h"

extern uint32_t PollGroupIndex;
extern uint32_t PollBuddyIndex;
extern uint8_t PollArmed;

void PollStep();
void OnOnlineReply(HostEventRecord *record);

void OnWhisperReceived(HostEventRecord *record, uint8_t *hide);
void OnWhisperSent(HostEventRecord *record, uint8_t *hide);
void OnWhisperFailed(HostEventRecord *record, uint8_t *hide);
void OnSummonRequest(HostEventRecord *record);
void OnJoinRequest(HostEventRecord *record);
void OnPlayerName(HostEventRecord *record);

void OnChatInput(char *line, uint8_t *hide);
