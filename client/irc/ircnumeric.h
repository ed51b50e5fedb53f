#pragma once

namespace quillon {

// The numeric replies that message processing tells apart, by their common
// names. Replies not listed here are shown as they come.
enum class IrcNumeric : int {
    Welcome = 1,
    ServerFeatures = 5,
    LUserClient = 251,
    WhoisSecure = 275,
    WhoisUser = 311,
    EndOfWhoisChannels = 319, // the last of the whois lines 311 to 319
    NoTopic = 331,
    Topic = 332,
    TopicWhoTime = 333,
    NamesReply = 353,
    EndOfNames = 366,

    NoSuchNick = 401,
    NoSuchServer = 402,
    NoSuchChannel = 403,
    CannotSendToChannel = 404,
    TooManyChannels = 405,
    WasNoSuchNick = 406,
    TooManyTargets = 407,
    NoOrigin = 409,
    NoRecipient = 411,
    WildTopLevel = 414,
    UnknownCommand = 421,
    NoAdminInfo = 423,
    FileError = 424,
    NoNicknameGiven = 431,
    ErroneousNickname = 432,
    NicknameInUse = 433,
    NickCollision = 436,
    UnavailableResource = 437,
    TargetChangeTooFast = 439,
    UserNotInChannel = 441,
    NotOnChannel = 442,
    UserOnChannel = 443,
    UsersDisabled = 446,
    NotRegistered = 451,
    NeedMoreParams = 461,
    YoureBannedCreep = 465,
    KeySet = 467,
    ChannelRedirected = 470,
    ChannelIsFull = 471,
    UnknownMode = 472,
    InviteOnlyChannel = 473,
    BannedFromChannel = 474,
    BadChannelKey = 475,
    BadChannelMask = 476,
    NeedRegisteredNick = 477,
    NoPrivileges = 481,
    CantKillServer = 483,
    ChannelClosed = 485,
    NoOperHost = 491,
    RequestRefused = 493,
    UserModeUnknownFlag = 501,
    UsersDontMatch = 502,
};

} // namespace quillon
