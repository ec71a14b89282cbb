#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// What an alert hands to the mail and SMS senders, and what comes back. Plain values: a request
// is copied into its worker, so nothing is shared between threads.
namespace nimbal::alerts {

// How a sender checks the server it talks to. Verification is on unless an operator turns it off
// for one private server (per-user settings, groups "Mail" and "Sms").
struct TlsOptions
{
    bool verifyPeer = true;
    QString caFile; // extra trusted CA certificates (PEM); empty: the system's only
};

// The mail settings lines: host, port, account (also the sender's address), password.
struct MailServer
{
    QString host;
    int port = 0;
    QString account;
    QString password;
};

struct MailRequest
{
    QString sensorLabel;    // "TN" + first five characters of the sensor handle
    QStringList recipients; // lines as entered: an address, or a name and <address>
    QString subject;
    QString body;
    MailServer server;
    TlsOptions tls;
};

struct MailOutcome
{
    QString sensorLabel;
    bool sent = false;
    QString errorText; // why not (never holding the password)
};

// The SMS gateway account as the comms window's SMS panel holds it.
struct SmsAccount
{
    QString creditAddress; // prefix of the credit query, ends where the query begins
    QString sendAddress;   // prefix of the send request
    QString userName;
    QString password;
};

struct SmsRequest
{
    enum Mode { Credit = 0, Send = 1 };
    int mode = Credit;
    SmsAccount account;
    QString destination; // numbers joined with commas
    QString text;
    QString originator;
    bool quiet = false; // the credit query that follows a send
    TlsOptions tls;
};

struct SmsOutcome
{
    int mode = SmsRequest::Credit;
    bool quiet = false;
    QString credit;     // credit query: the credit, empty when none came
    QString creditTime; // "yyyy-MM-dd hh:mm:ss" of that credit
    QString statusText; // outcome or error text; empty after a good credit query
};

} // namespace nimbal::alerts

Q_DECLARE_METATYPE(nimbal::alerts::MailOutcome)
Q_DECLARE_METATYPE(nimbal::alerts::SmsOutcome)
