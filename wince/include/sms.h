// The platform's Short Message Service API (sms.lib), as the messaging port calls it.
//
// Providers are named by their protocol strings; a handle opened for receiving gets an event that
// is signalled while messages wait for it. The stand-in serves the calls from a model network
// (wince_messaging_testing.h): tests inject inbound messages and read what was sent; a message sent
// to the device's own number comes back as an inbound text message.
#pragma once

#include <windows.h>

#include <cstddef>

typedef DWORD SMS_HANDLE;       // never 0 for an open handle
typedef DWORD SMS_MESSAGE_ID;

// The two providers the messaging port uses.
#define SMS_MSGTYPE_TEXT u"Microsoft Text SMS Protocol"
#define SMS_MSGTYPE_RAW u"Microsoft Raw SMS Protocol (Receive Only)"

// Modes of SmsOpen (bits).
#define SMS_MODE_RECEIVE 1
#define SMS_MODE_SEND 2

#define SMS_MAX_ADDRESS_LENGTH 256
// The largest user data of one message, and so of its user-data header.
#define SMS_DATAGRAM_SIZE 140

typedef enum SMS_ADDRESS_TYPE : DWORD {
  SMSAT_UNKNOWN = 0,
  SMSAT_INTERNATIONAL = 1,
  SMSAT_NATIONAL = 2,
  SMSAT_NETWORKSPECIFIC = 3,
  SMSAT_SUBSCRIBER = 4,
  SMSAT_ALPHANUMERIC = 5,
  SMSAT_ABBREVIATED = 6,
} SMS_ADDRESS_TYPE;

typedef struct SMS_ADDRESS {
  SMS_ADDRESS_TYPE smsatAddressType;
  WCHAR ptsAddress[SMS_MAX_ADDRESS_LENGTH];  // zero-terminated
} SMS_ADDRESS;
static_assert(sizeof(SMS_ADDRESS) == 4 + 2 * SMS_MAX_ADDRESS_LENGTH);

typedef enum SMS_DATA_ENCODING : DWORD {
  SMSDE_OPTIMAL = 0,
  SMSDE_GSM = 1,
  SMSDE_UCS2 = 2,
} SMS_DATA_ENCODING;

typedef enum PROVIDER_SPECIFIC_MESSAGE_CLASS : DWORD {
  PS_MESSAGE_CLASS0 = 0,
  PS_MESSAGE_CLASS1 = 1,
  PS_MESSAGE_CLASS2 = 2,
  PS_MESSAGE_CLASS3 = 3,
} PROVIDER_SPECIFIC_MESSAGE_CLASS;

typedef enum PROVIDER_SPECIFIC_REPLACE_OPTION : DWORD {
  PSRO_NONE = 0,
} PROVIDER_SPECIFIC_REPLACE_OPTION;

#define SMS_OPTION_DELIVERY_NONE 0

// Provider data of the text provider: message options, class, replace option and the user-data
// header (its size, then its bytes, without the header-length byte). The phone's provider takes a
// block of 688 bytes; the part after the fields here is reserved.
typedef struct TEXT_PROVIDER_SPECIFIC_DATA {
  DWORD dwMessageOptions;
  PROVIDER_SPECIFIC_MESSAGE_CLASS psMessageClass;
  PROVIDER_SPECIFIC_REPLACE_OPTION psReplaceOption;
  DWORD dwHeaderDataSize;
  BYTE pbHeaderData[SMS_DATAGRAM_SIZE];
  BOOL fMessageContainsEMSHeaders;
  DWORD dwProtocolID;
  BYTE reserved[688 - 164];
} TEXT_PROVIDER_SPECIFIC_DATA;
static_assert(sizeof(TEXT_PROVIDER_SPECIFIC_DATA) == 688);
static_assert(offsetof(TEXT_PROVIDER_SPECIFIC_DATA, dwHeaderDataSize) == 12);
static_assert(offsetof(TEXT_PROVIDER_SPECIFIC_DATA, pbHeaderData) == 16);

// Provider data of the raw provider: the user-data header as it arrived.
typedef struct RAW_PROVIDER_SPECIFIC_DATA {
  DWORD dwHeaderDataSize;
  BYTE pbHeaderData[SMS_DATAGRAM_SIZE];
} RAW_PROVIDER_SPECIFIC_DATA;
static_assert(sizeof(RAW_PROVIDER_SPECIFIC_DATA) == 144);

// Results beside S_OK and E_INVALIDARG (the stand-in's codes).
#define SMS_E_INVALIDPROTOCOL ((HRESULT)0x82000001)
#define SMS_E_RECEIVEHANDLEALREADYOPEN ((HRESULT)0x82000002)
#define SMS_E_NOMESSAGE ((HRESULT)0x82000003)  // nothing waits for this handle
#define SMS_E_BUFFERTOOSMALL ((HRESULT)0x82000004)
#define SMS_E_SENDREFUSED ((HRESULT)0x82000005)  // the network did not take the message
#define SMS_E_NOSMSC ((HRESULT)0x82000006)
#define SMS_E_INVALIDHANDLE ((HRESULT)0x82000007)

// Opens a provider for receiving and/or sending. At most one handle receives from a provider at a
// time; the raw provider only receives. *messageAvailable (for a receiving handle; may be null
// otherwise) is a manual-reset event that stays signalled while messages wait; it belongs to the
// handle and is closed by SmsClose.
HRESULT SmsOpen(LPCWSTR protocol, DWORD modes, SMS_HANDLE* handle, HANDLE* messageAvailable);
HRESULT SmsClose(SMS_HANDLE handle);
// The size of the user data of the next waiting message; SMS_E_NOMESSAGE when none waits.
HRESULT SmsGetMessageSize(SMS_HANDLE handle, DWORD* size);
// Takes the next waiting message: the SMSC and sender addresses, the receive time (UTC), the user
// data (bytesRead of them) and the provider data (a TEXT_ or RAW_PROVIDER_SPECIFIC_DATA). A buffer
// or provider block that is too small fails with SMS_E_BUFFERTOOSMALL and the message stays.
HRESULT SmsReadMessage(SMS_HANDLE handle, SMS_ADDRESS* smscAddress, SMS_ADDRESS* sourceAddress,
                       SYSTEMTIME* receiveTime, BYTE* buffer, DWORD bufferSize, BYTE* providerData,
                       DWORD providerDataSize, DWORD* bytesRead);
// Sends one message through the text provider: the data (UTF-16 text, two bytes a unit) with the
// user-data header from the provider data.
HRESULT SmsSendMessage(SMS_HANDLE handle, const SMS_ADDRESS* smscAddress,
                       const SMS_ADDRESS* destinationAddress, const SYSTEMTIME* validityPeriod,
                       const BYTE* data, DWORD dataSize, const BYTE* providerData,
                       DWORD providerDataSize, SMS_DATA_ENCODING encoding, DWORD options,
                       SMS_MESSAGE_ID* messageId);
// The message centre's number of the SIM; SMS_E_NOSMSC when it gives none.
HRESULT SmsGetSMSC(SMS_ADDRESS* smscAddress);
