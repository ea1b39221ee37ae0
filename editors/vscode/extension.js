// Starts druxls for DRUX sources; the language client does the rest.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const settings = vscode.workspace.getConfiguration("drux");
  const server = { command: settings.get("serverPath") || "druxls", args: [] };
  const options = { documentSelector: [{ scheme: "file", language: "drux" }] };
  const changeFile = settings.get("changeFile");
  if (changeFile !== null && changeFile !== undefined) options.initializationOptions = { changeFile };
  client = new LanguageClient("druxls", "DRUX language server", server, options);
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
