/** Data classes the EMV kernel exchanges with the application. */
package com.pos.sdk.emv;
