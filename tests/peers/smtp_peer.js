// A real SMTP server (smtp-server) for the mail client's tests, on a free loopback
// port. The configuration comes as JSON in the first argument:
//   mode          "smtp" (default) or "silent" (accepts connections, never answers)
//   authMethods   methods offered, e.g. ["LOGIN", "PLAIN", "CRAM-MD5"]; [] offers none
//   users         {name: password} accepted by every method
//   closeOnMail   drop the connection when MAIL FROM arrives
//   maxLineLength refuse a mail with a longer line (without its CR LF), as a strict
//                 server does: "500 Line too long"
//   port          the port to listen on (default: a free one)
// Events go to standard output, one a line, fields separated by tabs; every value is
// hex-encoded bytes so that any content survives:
//   listening <port>
//   auth method=.. user=.. ok=1|0
//   mail user=.. from=.. rcpt=.. (one per recipient) raw=.. subject=.. text=..
//        fromtext=.. totext=.. then per attachment: attname=.. atttype=.. attdata=..
// The peer ends when its standard input closes.
'use strict';

const net = require('net');
const { SMTPServer } = require('smtp-server');
const { simpleParser } = require('mailparser');

const config = JSON.parse(process.argv[2] || '{}');
const hex = value => Buffer.from(value === undefined || value === null ? '' : value).toString('hex');
const emit = fields => process.stdout.write(fields.join('\t') + '\n');

function startSilent() {
  const sockets = new Set();
  const server = net.createServer(socket => {
    sockets.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
  });
  server.listen(config.port || 0, '127.0.0.1', () => emit(['listening', String(server.address().port)]));
  return () => {
    for (const socket of sockets) socket.destroy();
    server.close();
  };
}

function startSmtp() {
  const users = config.users || {};
  const authMethods = config.authMethods || [];
  const server = new SMTPServer({
    logger: false,
    banner: 'test peer ready',
    disabledCommands: authMethods.length ? ['STARTTLS'] : ['STARTTLS', 'AUTH'],
    authMethods: authMethods.length ? authMethods : ['LOGIN'],
    allowInsecureAuth: true,
    onAuth(auth, session, callback) {
      const expected = Object.prototype.hasOwnProperty.call(users, auth.username) ? users[auth.username] : undefined;
      let ok = false;
      if (expected !== undefined) {
        ok = auth.method === 'CRAM-MD5' ? auth.validatePassword(expected) : auth.password === expected;
      }
      emit(['auth', 'method=' + hex(auth.method), 'user=' + hex(auth.username), 'ok=' + hex(ok ? '1' : '0')]);
      if (!ok) return callback(new Error('Invalid username or password'));
      return callback(null, { user: auth.username });
    },
    onMailFrom(address, session, callback) {
      if (config.closeOnMail) {
        for (const connection of server.connections) {
          if (connection.session === session) connection._socket.destroy();
        }
        return undefined;
      }
      return callback();
    },
    onData(stream, session, callback) {
      const chunks = [];
      stream.on('data', chunk => chunks.push(chunk));
      stream.on('end', async () => {
        const raw = Buffer.concat(chunks);
        if (config.maxLineLength && raw.toString('latin1').split('\r\n').some(l => l.length > config.maxLineLength)) {
          const error = new Error('Line too long (see RFC5321 4.5.3.1.6)');
          error.responseCode = 500;
          return callback(error);
        }
        const fields = ['mail', 'user=' + hex(session.user || ''), 'from=' + hex(session.envelope.mailFrom.address)];
        for (const rcpt of session.envelope.rcptTo) fields.push('rcpt=' + hex(rcpt.address));
        fields.push('raw=' + raw.toString('hex'));
        try {
          const parsed = await simpleParser(raw);
          fields.push('subject=' + hex(parsed.subject || ''));
          fields.push('text=' + hex(parsed.text || ''));
          fields.push('fromtext=' + hex(parsed.from ? parsed.from.text : ''));
          fields.push('totext=' + hex(parsed.to ? parsed.to.text : ''));
          for (const attachment of parsed.attachments) {
            fields.push('attname=' + hex(attachment.filename || ''));
            fields.push('atttype=' + hex(attachment.contentType || ''));
            fields.push('attdata=' + attachment.content.toString('hex'));
          }
        } catch (error) {
          fields.push('parseerror=' + hex(String(error)));
        }
        emit(fields);
        callback(null, 'Message queued');
      });
    },
  });
  server.on('error', () => {});
  server.listen(config.port || 0, '127.0.0.1', () => emit(['listening', String(server.server.address().port)]));
  return () => server.close();
}

const stop = config.mode === 'silent' ? startSilent() : startSmtp();
process.stdin.resume();
process.stdin.on('end', () => {
  stop();
  process.exit(0);
});
